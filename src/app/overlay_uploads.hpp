#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

// The page's overlay frames reach the native side as binary bodies over the loopback
// server, not as Base64 text inside one bridge message: each save opens an upload with a
// fresh random id, the frames are written into a directory of that upload only, and the
// save that names the upload reads them and removes the directory when it ends.
namespace app {
class CommandTable;
}

namespace app::overlay_uploads {

// One frame's body, and all frames of one upload.
inline constexpr std::uint64_t kFrameLimit = 64ull << 20;
inline constexpr std::uint64_t kUploadLimit = 4ull << 30;

// A frame's name: its index as plain decimal digits, no sign or leading zero, at most
// six digits; nothing else ever becomes part of a path.
bool is_frame_name(std::string_view name);

// An upload id: 32 lower-case hex digits.
bool is_upload_id(std::string_view id);

enum class Refusal {
  UnknownUpload,  // never begun, already taken by its save, or ended
  BadFrameName,
  TooLarge,
  WriteFailed,
};

// The frames of an upload its save has taken: no more are written, and the directory
// goes with this object.
class TakenUpload {
 public:
  explicit TakenUpload(std::filesystem::path dir) : dir_(std::move(dir)) {}
  TakenUpload(TakenUpload&& other) noexcept : dir_(std::exchange(other.dir_, {})) {}
  TakenUpload& operator=(TakenUpload&&) = delete;
  TakenUpload(const TakenUpload&) = delete;
  TakenUpload& operator=(const TakenUpload&) = delete;
  ~TakenUpload();

  // The file of frame `name` when it arrived whole; nothing for a bad name or a frame
  // that was never uploaded.
  std::optional<std::filesystem::path> frame_file(std::string_view name) const;

 private:
  std::filesystem::path dir_;
};

// The open uploads of this run; safe from any thread. Each lives under `root` in a
// directory named by its id.
class Uploads {
 public:
  explicit Uploads(std::filesystem::path root) : root_(std::move(root)) {}

  // A new upload with its empty directory; answers its id.
  base::Result<std::string> begin();

  // Whether a body of `size` bytes for frame `frame` of upload `id` may come in; counts
  // it against the upload's limit when it may.
  std::optional<Refusal> admit(std::string_view id, std::string_view frame, std::uint64_t size);

  // Writes an admitted frame under a name of its own and renames it into place, so a
  // frame file is always whole.
  std::optional<Refusal> write(std::string_view id, std::string_view frame, std::string_view bytes);

  // Hands the upload to its save; a second take, or one of an unknown id, fails.
  base::Result<TakenUpload> take(std::string_view id);

  // Removes an upload the page gave up on; nothing for an unknown id.
  void end(std::string_view id);

 private:
  struct Open {
    std::uint64_t bytes = 0;
  };
  std::filesystem::path root_;
  std::mutex mutex_;
  std::map<std::string, Open, std::less<>> open_;
  std::uint64_t next_part_ = 0;
};

// Where a data directory's uploads live.
std::filesystem::path uploads_root(const std::filesystem::path& data_dir);

// Removes the upload directories an earlier run left (their exact id form only).
void remove_stale_uploads(const std::filesystem::path& data_dir);

// "begin_overlay_upload" and "end_overlay_upload".
void register_commands(CommandTable& table);

}  // namespace app::overlay_uploads
