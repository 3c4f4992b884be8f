#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace base {

// The running executable's path, if the system can tell it.
std::optional<std::filesystem::path> current_executable();

// A helper executable beside the running program first, then on PATH.
std::optional<std::filesystem::path> find_helper_executable(std::string_view name);

}  // namespace base
