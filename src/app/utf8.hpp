#pragma once

#include <string>
#include <string_view>

namespace app {

// The text with every invalid UTF-8 sequence replaced by U+FFFD, as the page receives
// file names and paths.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace app
