#pragma once

#include <string>
#include <string_view>

namespace base {

// A shell glob matching file names that end in ".<extension>" in any letter case, so a
// camera's "IMG_0001.MOV" is offered beside "clip.mov"; "*" matches every name. Empty when
// the extension holds anything but letters and digits, so page text never becomes a glob.
std::string any_case_extension_glob(std::string_view extension);

}  // namespace base
