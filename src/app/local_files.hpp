#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace app::overlay_uploads {
class Uploads;
}

// The page reads local media and images over loopback HTTP because the web view plays
// no media from a custom scheme. Only files in the scope are served.
namespace app::local_files {

// The files the page may read in this run; safe from any thread. Directories and files
// are kept with their links resolved as they were when allowed.
class FileScope {
 public:
  void allow_directory(const std::filesystem::path& dir);
  void allow_file(const std::filesystem::path& file);
  // The file with its links resolved when that lies in the scope: a link inside the
  // scope cannot lead out of it.
  std::optional<std::filesystem::path> resolve(const std::filesystem::path& file) const;
  bool allows(const std::filesystem::path& file) const { return resolve(file).has_value(); }
  // Whether a path that has no links left in it (an open file's real path) lies in the
  // scope; compared as it stands, nothing is resolved again.
  bool contains(const std::filesystem::path& real_path) const;

  // Where the page may have files written in this run: a file chosen in a save dialog,
  // which may be replaced, and in a folder chosen in an open dialog only the names the
  // program itself offered there for new files; a folder is no licence to overwrite.
  void allow_save_file(const std::filesystem::path& file);
  void allow_save_folder(const std::filesystem::path& dir);
  // Remembers `file` as a name offered for a new file when it lies directly in a chosen
  // folder; nothing otherwise.
  void offer_new_file(const std::filesystem::path& file);
  bool may_write(const std::filesystem::path& file) const;
  bool may_replace(const std::filesystem::path& file) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> directories_;
  std::set<std::filesystem::path> files_;
  std::set<std::filesystem::path> save_files_;
  std::set<std::filesystem::path> save_folders_;
  std::set<std::filesystem::path> offered_files_;
};

// An inclusive byte range of a file.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

struct RangeAnswer {
  enum class Kind { Whole, Partial, Unsatisfiable };
  Kind kind = Kind::Whole;
  ByteRange range;  // set for Partial
};

// The answer to a Range header of a GET for a file of `size` bytes (RFC 9110): a missing
// or malformed header, another unit and several ranges are answered with the whole file,
// which the protocol allows; an end past the file is clamped to its last byte.
RangeAnswer answer_range(std::string_view header, std::uint64_t size);

// "bytes first-last/size"
std::string content_range(const ByteRange& range, std::uint64_t size);

// The URL of a file under the server's base URL ("http://127.0.0.1:port/token"); each
// path component is percent-encoded; a version becomes the ignored "?v=" query.
std::string file_url(std::string_view base_url, const std::filesystem::path& file,
                     std::optional<std::string_view> version = std::nullopt);

// A request target's path with its query dropped and percent escapes decoded; nothing for
// a malformed escape.
std::optional<std::string> request_path(std::string_view target);

// The absolute file a (percent-decoded) request path names when its first segment is
// the token; nothing for another token, an empty path or a NUL byte.
std::optional<std::filesystem::path> file_from_request_path(std::string_view path,
                                                            std::string_view token);

// The frame a (percent-decoded) upload path "/{token}/overlay-upload/{id}/{frame}" names;
// nothing for another token or another form. The id and the frame are checked by the
// uploads themselves.
struct UploadTarget {
  std::string upload_id;
  std::string frame;
};
std::optional<UploadTarget> upload_target(std::string_view path, std::string_view token);

std::string media_type_for(const std::filesystem::path& file);

// 32 hex digits from the system's secure random source.
base::Result<std::string> make_token();

// The loopback server, event-driven on the given executor (a pool of the runtime): an
// open connection holds no thread, so slow or idle connections never shut others out.
// Stops when destroyed.
class LocalFileServer {
 public:
  // Binds 127.0.0.1 on a port the system chooses; CORS answers name only `page_origin`.
  // Overlay frames are taken in for `uploads` (none without them).
  static base::Result<std::unique_ptr<LocalFileServer>> start(
      std::shared_ptr<const FileScope> scope, std::string page_origin,
      boost::asio::any_io_executor executor,
      std::shared_ptr<overlay_uploads::Uploads> uploads = nullptr);
  ~LocalFileServer();
  LocalFileServer(const LocalFileServer&) = delete;
  LocalFileServer& operator=(const LocalFileServer&) = delete;

  // "http://127.0.0.1:{port}/{token}"
  const std::string& base_url() const;

  struct State;
  explicit LocalFileServer(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace app::local_files
