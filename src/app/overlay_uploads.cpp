/*
 * Tracks open uploads in memory and their frames on disk. begin makes the directory and then the
 * table entry; a frame goes through admit, which counts its size, and then write, which stores it;
 * take removes the entry and hands the directory to a TakenUpload, whose destructor deletes it.
 * The mutex guards the table and the part counter, and file work runs outside it.
 */
#include "app/overlay_uploads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "app/local_files.hpp"
#include "base/file_io.hpp"
#include "base/leftovers.hpp"

namespace app::overlay_uploads {

namespace fs = std::filesystem;

// The empty check must come before front(). "0" and "17" pass; "007" and the seven-digit "1234567"
// do not.
bool is_frame_name(std::string_view name) {
  return !name.empty() && name.size() <= 6 && base::leftovers::is_digits(name) &&
         (name == "0" || name.front() != '0');
}

bool is_upload_id(std::string_view id) { return base::leftovers::is_lower_hex(id, 32); }

TakenUpload::~TakenUpload() {
  // A moved-from object has an empty path, so just the last holder deletes the directory.
  if (dir_.empty()) return;
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::optional<fs::path> TakenUpload::frame_file(std::string_view name) const {
  if (!is_frame_name(name)) return std::nullopt;
  auto file = dir_ / (std::string(name) + ".png");
  std::error_code ec;
  // symlink_status does not follow links, so a link under a frame's name counts as no frame, like
  // a missing file.
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
  return file;
}

base::Result<std::string> Uploads::begin() {
  auto id = local_files::make_token();
  if (!id) return id.error();
  std::error_code ec;
  fs::create_directories(root_, ec);
  if (!ec) fs::create_directory(root_ / *id, ec);
  if (ec) return base::fail("Could not prepare the overlay upload: " + ec.message());
  std::lock_guard lock(mutex_);
  // The entry comes after the directory, so an id found in the table has had its directory made.
  open_.emplace(*id, Open{});
  return id;
}

std::optional<Refusal> Uploads::admit(std::string_view id, std::string_view frame,
                                      std::uint64_t size) {
  if (!is_frame_name(frame)) return Refusal::BadFrameName;
  std::lock_guard lock(mutex_);
  const auto it = open_.find(id);
  if (it == open_.end()) return Refusal::UnknownUpload;
  // The frame limit is tested first, which keeps the sum from wrapping. With 10 MiB left of the
  // upload's limit, an 11 MiB frame is refused and the count stays as it was.
  if (size > kFrameLimit || it->second.bytes + size > kUploadLimit) return Refusal::TooLarge;
  // Check and count share one lock, so parallel requests cannot pass the limit together. A frame
  // sent twice counts twice.
  it->second.bytes += size;
  return std::nullopt;
}

std::optional<Refusal> Uploads::write(std::string_view id, std::string_view frame,
                                      std::string_view bytes) {
  if (!is_frame_name(frame)) return Refusal::BadFrameName;
  std::uint64_t part = 0;
  {
    std::lock_guard lock(mutex_);
    if (!open_.contains(id)) return Refusal::UnknownUpload;
    // The number keeps two writes of the same frame apart: frame 3 with part 7 goes to "3.7.part".
    part = next_part_++;
  }
  const auto dir = root_ / std::string(id);
  const auto partial = dir / (std::string(frame) + "." + std::to_string(part) + ".part");
  const int fd =
      ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Refusal::WriteFailed;
  const int failed = base::write_all(fd, bytes.data(), bytes.size());
  // Closed even after a failed write, so the descriptor does not leak; an error reported only at
  // close also fails the frame.
  const bool closed = ::close(fd) == 0;
  std::error_code ec;
  if (failed != 0 || !closed) {
    fs::remove(partial, ec);
    return Refusal::WriteFailed;
  }
  // Within one directory the rename replaces an earlier frame of that name in one step. frame_file
  // looks for ".png" only, so it does not see partial files.
  fs::rename(partial, dir / (std::string(frame) + ".png"), ec);
  if (ec) {
    fs::remove(partial, ec);
    return Refusal::WriteFailed;
  }
  return std::nullopt;
}

base::Result<TakenUpload> Uploads::take(std::string_view id) {
  {
    std::lock_guard lock(mutex_);
    const auto it = open_.find(id);
    if (it == open_.end()) return base::fail("the upload is unknown or has ended");
    // Erased under the lock, so of two racing calls one gets the directory.
    open_.erase(it);
  }
  return TakenUpload(root_ / std::string(id));
}

void Uploads::end(std::string_view id) {
  auto taken = take(id);  // its directory goes with it
}

fs::path uploads_root(const fs::path& data_dir) { return data_dir / "overlay-uploads"; }

void remove_stale_uploads(const fs::path& data_dir) {
  base::leftovers::remove_directories(uploads_root(data_dir), is_upload_id);
}

void register_commands(CommandTable& table) {
  table.add(make_command("begin_overlay_upload", Mode::Async,
                         [](CommandContext& ctx) -> base::Result<ReplyValue> {
                           auto* uploads = ctx.app.overlay_uploads();
                           if (uploads == nullptr)
                             return base::fail("Overlay uploads are not available.");
                           auto id = uploads->begin();
                           if (!id) return id.error();
                           return ReplyValue{{"uploadId", *id}};
                         }));
  table.add(make_command(
      "end_overlay_upload", Mode::Async,
      [](CommandContext& ctx, std::string id) -> base::Result<void> {
        if (auto* uploads = ctx.app.overlay_uploads()) uploads->end(id);
        return {};
      },
      arg::text("uploadId")));
}

}  // namespace app::overlay_uploads
