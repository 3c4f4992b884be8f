#pragma once

// Installing an update: the archive is downloaded and verified beside the program's
// folder, unpacked there, and swapped in by two renames; the old folder is kept as
// "<folder>.previous" until the new program has started.

#include <filesystem>
#include <string>

#include "app/updater/download.hpp"
#include "app/updater/minisign.hpp"
#include "app/updater/update_manifest.hpp"
#include "base/result.hpp"

namespace app::updater {

struct InstallTarget {
  std::filesystem::path install_dir;  // the folder holding the running program
  std::string executable_name;        // must be in the new folder, executable
};

// The folder of `executable` when the user may replace it; a clear text otherwise
// (a system package installed where the user cannot write).
base::Result<std::filesystem::path> replaceable_install_dir(
    const std::filesystem::path& executable);

// Downloads, verifies (before anything is unpacked), unpacks and swaps in `offer`. Any
// failure leaves the running install as it was.
base::Result<void> install_update(const UpdateOffer& offer, const PublicKey& key,
                                  const InstallTarget& target, const DownloadProgress& progress,
                                  const TransferLimits& limits = {});

// "<folder>.previous", the install an update replaced.
std::filesystem::path previous_install_dir(const std::filesystem::path& install_dir);

// Removes the replaced install once the new program runs; never fails.
void remove_previous_install(const std::filesystem::path& install_dir);

// Removes the staging folders beside `install_dir` that an update killed part-way left
// (".<folder>.update-<12 hex digits>"); never fails.
void remove_unfinished_updates(const std::filesystem::path& install_dir);

}  // namespace app::updater
