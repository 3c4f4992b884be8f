#include "video/library/clip_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/safe_path.hpp"
#include "base/utf8.hpp"
#include "video/library/clip_edits.hpp"

namespace video::paths {

base::Result<std::filesystem::path> clips_root(const app::AppHandle& app) {
  auto data_dir = app.app_data_dir();
  if (!data_dir) {
    return base::fail("Could not resolve application data directory: " + data_dir.error().message);
  }
  auto root = *data_dir / "Library" / "Clips";
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) {
    return base::fail("Could not create the Library directory " + root.string() + ": " +
                      clip::system_error_text(ec));
  }
  return root;
}

base::Result<std::filesystem::path> clip_tmp_dir(const app::AppHandle& app, std::string_view name) {
  auto root = clips_root(app);
  if (!root) return root.error();
  const std::string dir_name = std::string(name) + ".tmp";
  const auto dir = *root / dir_name;
  auto safe = base::join_under_root(*root, dir_name,
                                    "Could not create a working directory " + dir.string() + ": " +
                                        clip::system_error_text(EINVAL));
  if (!safe) return safe.error();
  std::error_code ec;
  std::filesystem::create_directories(*safe, ec);
  if (ec) {
    return base::fail("Could not create a working directory " + safe->string() + ": " +
                      clip::system_error_text(ec));
  }
  return *safe;
}

}  // namespace video::paths

namespace video::clip {

namespace {

constexpr const char* kMetaFile = "meta.json";

const std::string& sort_key(const ClipRecord& record) {
  return record.updated_at ? *record.updated_at : record.created_at;
}

// The program never makes a link in the clips root, so a link there is no clip: it is not
// listed, not followed by an edit, and deleting it is refused.
bool is_link(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The clip directory an edit works on; an id that is not one plain component names no
// clip and reads as a clip that is not there.
base::Result<std::filesystem::path> edit_dir(const app::AppHandle& app, std::string_view clip_id) {
  auto root = paths::clips_root(app);
  if (!root) return root.error();
  if (base::is_plain_component(clip_id) && is_link(*root / std::string(clip_id))) {
    return base::fail("Could not find this clip: " + system_error_text(ELOOP));
  }
  auto dir = clip_dir_of(*root, clip_id);
  if (!dir) return base::fail("Could not find this clip: " + system_error_text(ENOENT));
  return *dir;
}

base::Result<void> edit_clip(const app::AppHandle& app, std::string_view clip_id,
                             const std::function<void(ClipMetadata&)>& change) {
  auto dir = edit_dir(app, clip_id);
  if (!dir) return dir.error();
  return update_meta_file(*dir, change);
}

}  // namespace

std::string system_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::string system_error_text(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

base::Result<std::string> read_meta_text(const std::filesystem::path& clip_dir) {
  // O_NONBLOCK and the type check: a FIFO or device in a meta.json's place is no record
  // and must not stall whoever reads it (the whole clip list).
  const int fd = ::open((clip_dir / kMetaFile).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return base::fail(system_error_text(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int err = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return base::fail(system_error_text(err));
  }
  std::string text;
  std::array<char, 16384> buffer{};
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return base::fail(system_error_text(err));
    }
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (base::first_invalid_utf8(text) != std::string_view::npos) {
    return base::fail("stream did not contain valid UTF-8");
  }
  return text;
}

std::optional<std::filesystem::path> clip_dir_of(const std::filesystem::path& clips_root,
                                                 std::string_view clip_id) {
  auto dir = base::join_under_root(clips_root, clip_id, "");
  if (!dir) return std::nullopt;
  return *dir;
}

bool is_clip_directory(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  const auto status = entry.symlink_status(ec);
  return !ec && std::filesystem::is_directory(status) && entry.path().extension() != ".tmp";
}

std::optional<ClipRecord> read_clip_record(const std::filesystem::path& clip_dir) {
  auto text = read_meta_text(clip_dir);
  if (!text) return std::nullopt;
  auto meta = parse_clip_metadata(*text);
  if (!meta || meta->deleted_at) return std::nullopt;
  return derive_clip_record(*meta, clip_dir);
}

base::Result<std::vector<ClipRecord>> list_clips_in(const std::filesystem::path& clips_root) {
  std::error_code ec;
  std::filesystem::directory_iterator it(clips_root, ec);
  if (ec) return base::fail("Could not read the Library directory: " + system_error_text(ec));
  std::vector<ClipRecord> records;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!is_clip_directory(*it)) continue;
    if (auto record = read_clip_record(it->path())) records.push_back(std::move(*record));
  }
  std::stable_sort(records.begin(), records.end(), [](const ClipRecord& a, const ClipRecord& b) {
    return sort_key(a) > sort_key(b);
  });
  return records;
}

base::Result<std::vector<ClipRecord>> list_clips(const app::AppHandle& app) {
  auto root = paths::clips_root(app);
  if (!root) return root.error();
  return list_clips_in(*root);
}

base::Result<void> delete_clip(const app::AppHandle& app, std::string_view clip_id) {
  auto root = paths::clips_root(app);
  if (!root) return root.error();
  if (base::is_plain_component(clip_id) && is_link(*root / std::string(clip_id))) {
    return base::fail("Could not delete this clip: " + system_error_text(ELOOP));
  }
  const auto dir = clip_dir_of(*root, clip_id);
  if (!dir) return {};
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(*dir, ec);
  if (ec || !std::filesystem::exists(status)) return {};
  const auto removed = std::filesystem::remove_all(*dir, ec);
  if (ec) return base::fail("Could not delete this clip: " + system_error_text(ec));
  // Something was there a moment ago: a delete that removed nothing is no success.
  if (removed == 0) return base::fail("Could not delete this clip: " + system_error_text(ENOENT));
  return {};
}

base::Result<void> delete_all_clips(const app::AppHandle& app) {
  auto root = paths::clips_root(app);
  if (!root) return root.error();
  std::error_code ec;
  (void)std::filesystem::status(*root, ec);
  if (ec) return {};
  std::filesystem::directory_iterator it(*root, ec);
  if (ec) return base::fail("Could not read the Library directory: " + system_error_text(ec));
  // Collected first: removing entries while iterating leaves the order unspecified.
  std::vector<std::filesystem::path> dirs;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    if (it->is_directory(entry_ec) && !entry_ec) dirs.push_back(it->path());
  }
  for (const auto& dir : dirs) {
    std::filesystem::remove_all(dir, ec);
    if (ec) return base::fail("Could not delete a clip: " + system_error_text(ec));
  }
  return {};
}

base::Result<void> rename_clip_metadata(const app::AppHandle& app, std::string_view clip_id,
                                        const std::string& name) {
  return edit_clip(app, clip_id, [&](ClipMetadata& meta) { meta.name = name; });
}

base::Result<void> move_clip_location(const app::AppHandle& app, std::string_view clip_id,
                                      ClipLocationType type,
                                      const std::optional<std::string>& location_id) {
  return edit_clip(app, clip_id, [&](ClipMetadata& meta) {
    meta.location_type = type;
    meta.location_id = location_id;
  });
}

base::Result<void> set_clip_athletes(const app::AppHandle& app, std::string_view clip_id,
                                     const std::vector<std::string>& athlete_ids) {
  return edit_clip(app, clip_id, [&](ClipMetadata& meta) { meta.athlete_ids = athlete_ids; });
}

base::Result<void> add_clip_athlete(const app::AppHandle& app, std::string_view clip_id,
                                    const std::string& athlete_id) {
  return edit_clip(app, clip_id, [&](ClipMetadata& meta) {
    auto& ids = meta.athlete_ids;
    if (std::find(ids.begin(), ids.end(), athlete_id) == ids.end()) ids.push_back(athlete_id);
  });
}

base::Result<std::filesystem::path> resolve_thumbnail_path(
    const std::filesystem::path& video_file) {
  if (!video_file.has_relative_path() || video_file.parent_path().empty()) {
    return base::fail("This clip's file path is not valid.");
  }
  const auto dir = video_file.parent_path();
  auto text = read_meta_text(dir);
  if (!text) return base::fail("Could not read this clip's metadata: " + text.error().message);
  auto meta = parse_clip_metadata(*text);
  if (!meta) return base::fail("Could not parse this clip's metadata: " + meta.error().message);
  return dir / meta->thumbnail_file;
}

base::Result<double> validate_clip_selection(double start_sec, double end_sec, double pause_sec) {
  const double length = end_sec - start_sec;
  const bool valid = length <= 360.01 && start_sec >= 0 && end_sec > start_sec && length >= 1 &&
                     pause_sec >= start_sec - 0.01 && pause_sec <= end_sec + 0.01;
  if (!valid) return base::fail("That selection isn't a valid clip.");
  return length;
}

}  // namespace video::clip
