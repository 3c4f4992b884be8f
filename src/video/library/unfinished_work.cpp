#include "video/library/unfinished_work.hpp"

#include "base/leftovers.hpp"

namespace video::clip {

namespace lo = base::leftovers;

void remove_unfinished_work(const std::filesystem::path& data_dir) {
  const auto clips_root = data_dir / "Library" / "Clips";
  lo::remove_directories(clips_root, [](std::string_view name) {
    return lo::has_form(name, "", ".tmp", lo::is_generated_id);
  });
  lo::for_each_directory(clips_root, [](const std::filesystem::path& clip_dir) {
    lo::remove_files(clip_dir, [](std::string_view name) {
      return name == "meta.json.tmp" ||
             lo::has_form(name, "meta.json.", ".tmp",
                          [](std::string_view middle) { return lo::is_lower_hex(middle, 8); });
    });
  });
  lo::remove_files(data_dir, [](std::string_view name) { return name == "library.json.tmp"; });
}

}  // namespace video::clip
