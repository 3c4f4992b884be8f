#pragma once

// Copies of a clip's rendered video to places the user chose.

#include <filesystem>
#include <string>

#include "app/app_handle.hpp"
#include "base/result.hpp"

namespace video::clip {

// Copies a clip video (a regular file under the clips root) to the destination through
// a temporary file of its own ("<name>.<random>.quorvane-export-tmp" beside it, removed
// on failure) and one rename. The destination must be one the user chose in this run
// (AppHandle::may_write_file). Only the save dialog's own choice is replaced when it
// exists; any other destination is written only as a new file, never over one that is
// there or appears meanwhile.
base::Result<void> export_clip(const app::AppHandle& app, const std::filesystem::path& source,
                               const std::filesystem::path& destination);

// The folder joined with the first name of "S.E", "S (2).E", "S (3).E", ... at which
// nothing exists; nothing is created or reserved, and the answer is offered as a new
// file's name (AppHandle::offer_new_file). The file name must be one plain name ("..",
// "." and names with a "/" are refused).
base::Result<std::string> resolve_export_destination(app::AppHandle& app,
                                                     const std::filesystem::path& folder,
                                                     const std::string& file_name);

}  // namespace video::clip
