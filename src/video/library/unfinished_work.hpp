#pragma once

#include <filesystem>

namespace video::clip {

// Removes what only an unfinished clip save or record write of an earlier run can have
// left under the data directory: save work directories "<generated id>.tmp" in the clips
// root, "meta.json.<8 hex digits>.tmp" and the older "meta.json.tmp" in clip directories,
// and "library.json.tmp". Nothing else is touched.
void remove_unfinished_work(const std::filesystem::path& data_dir);

}  // namespace video::clip
