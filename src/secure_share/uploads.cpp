/*
 * Sends a clip with its thumbnail, or an athlete's image, from the application's library to upload
 * URLs supplied by the caller. Both commands take the same path: check where the file really lies,
 * read it whole into memory, then PUT it. The checks work on the folder as resolved on disk and
 * not on the text of the path, and they have to come before the first read. Nothing is kept
 * between calls; timeouts are taken from the sign-in settings each time.
 */
#include "secure_share/uploads.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/config.hpp"
#include "athlete/athlete.hpp"
#include "base/safe_path.hpp"
#include "video/library/clip_store.hpp"

namespace secure_share {

namespace {

// Failures carry only the system's reason; the callers put in front which file it was.
base::Result<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::fail(std::strerror(errno));
  std::ostringstream bytes;
  // An empty file makes this insertion set the fail bit of bytes, which isn't tested, so the
  // result is an empty string and not an error.
  bytes << in.rdbuf();
  if (in.bad()) return base::fail(std::strerror(errno));
  return bytes.str();
}

constexpr const char* kNotShareable = "Only files of the studio's own library can be shared.";

// The folder holding `file` with its links resolved, when the file name is plain.
std::optional<std::filesystem::path> real_folder(const std::filesystem::path& file) {
  // A relative path would be resolved against the current directory, so it is refused here.
  if (!file.is_absolute() || !base::is_plain_component(file.filename().string())) {
    return std::nullopt;
  }
  std::error_code ec;
  // Only the parent is resolved: "/lib/a/../b/v.mp4" gives "/lib/b". The last component stays
  // unresolved, which is why callers also test the file with is_link. A folder that doesn't exist
  // fails and ends as a refusal.
  auto dir = std::filesystem::canonical(file.parent_path(), ec);
  if (ec) return std::nullopt;
  return dir;
}

// The program never links files in its library: a link there may lead anywhere.
bool is_link(const std::filesystem::path& file) {
  std::error_code ec;
  // symlink_status looks at the link itself, where status would follow it. A missing file counts
  // as no link and fails later, when it is read.
  return std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec));
}

// Both sides must be resolved before they can be compared. weakly_canonical accepts an expected
// folder that doesn't exist yet, and && makes sure ec is read only after that call has set it. An
// unresolved folder on either side counts as different.
bool same_folder(const std::optional<std::filesystem::path>& dir,
                 const base::Result<std::filesystem::path>& expected) {
  if (!dir || !expected) return false;
  std::error_code ec;
  return *dir == std::filesystem::weakly_canonical(*expected, ec) && !ec;
}

// Only a clip's own video leaves the machine: a file of a clip directory directly in the
// clips root, the one its record names (a record that cannot be read fails later with
// its own text, before anything is sent).
base::Result<void> check_clip_video(app::CommandContext& ctx, const std::filesystem::path& file) {
  const auto dir = real_folder(file);
  // The folder's parent must be the clips root, which fixes the depth: root/a/v.mp4 passes, while
  // root/v.mp4 and root/a/b/v.mp4 are refused.
  if (!dir || !same_folder(dir->parent_path(), video::paths::clips_root(ctx.app)) ||
      is_link(file)) {
    return base::fail(kNotShareable);
  }
  const auto record = video::clip::read_clip_record(*dir);
  // Only file names are compared, so a record still matches when the directory part of its stored
  // path differs.
  if (record && std::filesystem::path(record->file_path).filename() != file.filename()) {
    return base::fail(kNotShareable);
  }
  return {};
}

// Only an athlete's stored photo or club logo leaves the machine.
base::Result<void> check_athlete_image(app::CommandContext& ctx,
                                       const std::filesystem::path& file) {
  const auto dir = real_folder(file);
  // The image must lie directly in one of the two folders; a subfolder of either doesn't match.
  const bool stored = same_folder(dir, athlete::athlete_photos_dir(ctx.app)) ||
                      same_folder(dir, athlete::athlete_club_logos_dir(ctx.app));
  if (!stored || is_link(file)) return base::fail(kNotShareable);
  return {};
}

base::http::Options upload_options(app::CommandContext& ctx) {
  const auto& settings = ctx.app.config().sign_in;
  return {settings.connect_timeout, settings.stall_timeout, settings.allow_loopback_http};
}

}  // namespace

base::Result<void> put_object(const std::string& url, std::string_view content_type,
                              const std::string& body, const base::http::Options& options) {
  auto reply =
      base::http::send({"PUT", url, {{"content-type", std::string(content_type)}}, body}, options);
  if (!reply) return base::fail("Upload failed: " + reply.error().message);
  // Any status outside 200 to 299 that arrives here counts as a rejection, a redirect such as 302
  // included.
  if (reply->status < 200 || reply->status > 299) {
    return base::fail("Upload was rejected by storage (status " +
                      base::http::status_text(reply->status) + ").");
  }
  return {};
}

base::Result<void> upload_share_clip(app::CommandContext& ctx, const std::string& clip_file_path,
                                     const std::string& video_upload_url,
                                     const std::string& thumbnail_upload_url) {
  const std::filesystem::path video_path(clip_file_path);
  if (auto allowed = check_clip_video(ctx, video_path); !allowed) return allowed;
  // Derived from the video path that has just been checked and not taken from the caller, so only
  // the link test remains to be done for it.
  auto thumbnail_path = video::clip::resolve_thumbnail_path(video_path);
  if (!thumbnail_path) return thumbnail_path.error();
  if (is_link(*thumbnail_path)) return base::fail(kNotShareable);
  // Both files are read before the first request, so an unreadable thumbnail means that no video
  // is sent either. Both are held in memory at once.
  auto video = read_whole_file(video_path);
  if (!video) return base::fail("Could not read this clip's video file: " + video.error().message);
  auto thumbnail = read_whole_file(*thumbnail_path);
  if (!thumbnail) {
    return base::fail("Could not read this clip's thumbnail: " + thumbnail.error().message);
  }
  const auto options = upload_options(ctx);
  // A failed video upload ends the call before the thumbnail is sent. If the thumbnail fails
  // instead, the video has already been uploaded and isn't withdrawn here.
  if (auto sent = put_object(video_upload_url, "video/mp4", *video, options); !sent) return sent;
  return put_object(thumbnail_upload_url, "image/jpeg", *thumbnail, options);
}

// Club logos can be sent this way too, since check_athlete_image accepts both folders.
base::Result<void> upload_share_athlete_photo(app::CommandContext& ctx,
                                              const std::string& photo_file_path,
                                              const std::string& photo_upload_url) {
  const std::filesystem::path photo_path(photo_file_path);
  if (auto allowed = check_athlete_image(ctx, photo_path); !allowed) return allowed;
  auto photo = read_whole_file(photo_path);
  if (!photo) return base::fail("Could not read this athlete's photo: " + photo.error().message);
  return put_object(photo_upload_url, "image/jpeg", *photo, upload_options(ctx));
}

void register_commands(app::CommandTable& table) {
  namespace arg = app::arg;
  // The arguments are matched to the parameters by position. All are strings, so swapping the two
  // URLs would still compile.
  table.add(app::make_command("upload_share_clip", app::Mode::Async, upload_share_clip,
                              arg::text("clipFilePath"), arg::text("videoUploadUrl"),
                              arg::text("thumbnailUploadUrl")));
  table.add(app::make_command("upload_share_athlete_photo", app::Mode::Async,
                              upload_share_athlete_photo, arg::text("photoFilePath"),
                              arg::text("photoUploadUrl")));
}

}  // namespace secure_share
