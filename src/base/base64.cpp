/*
 * Decodes Base64 in two passes: the first checks symbols and padding, the second gathers six bits
 * per symbol and emits a byte whenever eight are there.
 */
#include "base/base64.hpp"

#include <array>

namespace base {

namespace {

// Built at compile time; -1 marks a byte outside the alphabet. "=" is one of those, so a third "="
// or one in the middle fails as an invalid symbol.
constexpr std::array<int, 256> kValues = [] {
  std::array<int, 256> v{};
  v.fill(-1);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(alphabet[i])] = i;
  return v;
}();

}  // namespace

base::Result<std::string> decode_base64(std::string_view text) {
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const size_t body = text.size() - padding;
  for (size_t i = 0; i < body; ++i) {
    if (kValues[static_cast<unsigned char>(text[i])] < 0) {
      return base::fail("Invalid symbol " + std::to_string(static_cast<unsigned char>(text[i])) +
                        ", offset " + std::to_string(i) + ".");
    }
  }
  if (text.size() % 4 != 0) return base::fail("Invalid padding");
  if (padding > 0 && body % 4 != 4 - padding) return base::fail("Invalid padding");
  std::string out;
  out.reserve(body / 4 * 3 + 2);
  unsigned bits = 0;
  int count = 0;
  for (size_t i = 0; i < body; ++i) {
    // Old high bits simply shift out of the unsigned value; at most 12 bits matter at a time.
    bits = (bits << 6) | static_cast<unsigned>(kValues[static_cast<unsigned char>(text[i])]);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  // Canonical: the bits left over after the last whole byte are zero.
  if (count > 0 && (bits & ((1u << count) - 1)) != 0) {
    return base::fail("Invalid last symbol " +
                      std::to_string(static_cast<unsigned char>(text[body - 1])) + ", offset " +
                      std::to_string(body - 1) + ".");
  }
  return out;
}

}  // namespace base
