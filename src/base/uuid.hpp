#pragma once

#include <string>

namespace base {

// A new random UUID version 4, lower-case hyphenated.
std::string random_uuid();

}  // namespace base
