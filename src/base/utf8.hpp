#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// Offset of the first byte that does not start a well-formed UTF-8 sequence, or npos.
std::size_t first_invalid_utf8(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD, as the page receives text.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace base
