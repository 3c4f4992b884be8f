#pragma once

// Unpacking of a verified update archive into an empty directory.

#include <filesystem>

#include "base/result.hpp"

namespace app::updater {

// Unpacks every entry of `archive` under `destination` (which must exist). Entries that
// would land outside it (absolute paths, "..", links pointing out, hard links, devices)
// refuse the whole archive.
base::Result<void> unpack_archive(const std::filesystem::path& archive,
                                  const std::filesystem::path& destination);

}  // namespace app::updater
