/*
 * Copies sequences whose lead and continuation bytes fit together and puts U+FFFD in place of
 * other bytes.
 */
#include "app/utf8.hpp"

namespace app {

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    bool valid = len != 0 && i + len <= bytes.size();
    for (size_t k = 1; valid && k < len; ++k) {
      valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    }
    if (valid) {
      out.append(bytes, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Skips one byte only, so what follows is kept: E2 82 41 gives two replacements, then "A".
      i += 1;
    }
  }
  return out;
}

}  // namespace app
