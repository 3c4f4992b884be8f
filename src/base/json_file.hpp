#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace base {

// The whole text of a state file; nullopt when the file does not exist. A file that
// exists but cannot be read is a failure with the system's reason, never "missing".
Result<std::optional<std::string>> read_state_file(const std::filesystem::path& file);

// Pretty JSON with two-space indentation, written to "<name>.tmp" beside the file and
// renamed over it; the failure text is the system's reason.
Result<void> write_state_file(const std::filesystem::path& file,
                              const nlohmann::ordered_json& value);

// Moves `file` to "<stem>.unreadable-<UTC date and time>.<ext>" beside it (a "-2", "-3"...
// before the extension when that name is taken; nothing is ever replaced) and answers the
// new path.
Result<std::filesystem::path> keep_aside(const std::filesystem::path& file);

// Writes the whole text to `temporary` and renames it over `file` (fsync before rename).
Result<void> write_file_atomically(const std::filesystem::path& file,
                                   const std::filesystem::path& temporary, const std::string& text);

}  // namespace base
