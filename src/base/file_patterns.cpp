/*
 * Turns each letter into a two-case bracket and keeps digits as they are: "mp4" becomes
 * "*.[mM][pP]4".
 */
#include "base/file_patterns.hpp"

#include <cctype>

namespace base {

std::string any_case_extension_glob(std::string_view extension) {
  if (extension == "*") return "*";
  if (extension.empty()) return {};
  std::string glob = "*.";
  for (const char c : extension) {
    // A negative char passed to isdigit or isalpha would be undefined behaviour.
    const auto u = static_cast<unsigned char>(c);
    if (std::isdigit(u) != 0) {
      glob += c;
    } else if (u < 0x80 && std::isalpha(u) != 0) {
      glob += '[';
      glob += static_cast<char>(std::tolower(u));
      glob += static_cast<char>(std::toupper(u));
      glob += ']';
    } else {
      return {};
    }
  }
  return glob;
}

}  // namespace base
