#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace base {

// Standard Base64 (RFC 4648 alphabet, "=" padding required and canonical); the failure
// text describes the first fault, e.g. "Invalid symbol 35, offset 4.".
base::Result<std::string> decode_base64(std::string_view text);

}  // namespace base
