#pragma once

// Failures whose cause is a full disk say so, in the form of the failure they replace.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// "Could not render this clip." told as a full disk: "Could not render this clip: the disk
// is full.", with what the work needed when that is known ("... the disk is full (it needs
// 3.2 MB).").
std::string disk_full_text(std::string_view failure,
                           std::optional<std::uint64_t> needed_bytes = std::nullopt);

// Whether a tool's error output tells of a full disk (the system's text for ENOSPC).
bool tells_disk_full(std::string_view output);

}  // namespace base
