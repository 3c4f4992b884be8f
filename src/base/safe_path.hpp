#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace base {

// True for one plain path component: not empty, not "." or "..", no "/", "\\" or NUL.
bool is_plain_component(std::string_view name);

// root / name when name is a plain component and the joined path stays under root
// (checked lexically and, where the path exists, after resolving links); otherwise the
// given failure text.
Result<std::filesystem::path> join_under_root(const std::filesystem::path& root,
                                              std::string_view name, std::string_view failure_text);

// Whether path lies under root once both are resolved as far as they exist.
bool is_under_root(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace base
