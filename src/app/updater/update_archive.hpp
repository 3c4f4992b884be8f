#pragma once

// Unpacking of a verified update archive into an empty directory.

#include <cstdint>
#include <filesystem>

#include "base/result.hpp"

namespace app::updater {

struct UnpackLimits {
  std::uint64_t max_total_bytes = 512ull << 20;
  std::uint64_t max_entries = 10000;
};

// Unpacks every entry of `archive` under `destination` (which must exist). Entries that
// would land outside it (absolute paths, "..", links pointing out, hard links, devices),
// a name that comes twice, and more entries or bytes than the limits refuse the whole
// archive. Files get the user's ordinary modes: 0755 when the archive marks them
// executable, else 0644, folders 0755; never setuid, setgid or writable by others.
base::Result<void> unpack_archive(const std::filesystem::path& archive,
                                  const std::filesystem::path& destination,
                                  const UnpackLimits& limits = {});

}  // namespace app::updater
