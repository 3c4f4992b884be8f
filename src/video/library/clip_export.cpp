#include "video/library/clip_export.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "base/file_io.hpp"
#include "base/safe_path.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "video/library/clip_metadata.hpp"
#include "video/library/clip_store.hpp"
#include "video/library/unfinished_work.hpp"

namespace video::clip {

namespace {

constexpr const char* kNotFound = "This clip's saved video could not be found.";
constexpr const char* kNotChosen =
    "Could not export this clip: this destination was not chosen in the save dialog.";
constexpr const char* kBadName = "Could not export this clip: the file name is not valid.";

base::Error export_failure(int err) {
  return base::fail("Could not export this clip: " + system_error_text(err));
}

// Copies the whole of `from` into the open file `to`; 0 or the errno that stopped it.
int copy_contents(int from, int to) {
  std::array<char, 1 << 16> buffer{};
  while (true) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (const int err = base::write_all(to, buffer.data(), static_cast<std::size_t>(n)); err != 0) {
      return err;
    }
  }
}

// Moves the finished copy into place without replacing anything that appeared there.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: a hard link fails just as well when the name is taken.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

bool exists_no_follow(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Creates this export's own temporary file beside the destination: a random tag in the
// name, so a file left by an earlier export that was killed never blocks this one, and
// O_EXCL, so an existing file is never truncated. The note naming it is written first, so
// no moment exists when a kill leaves the file unnoted. The descriptor, or -errno.
int create_temporary(const std::filesystem::path& data_dir,
                     const std::filesystem::path& destination, std::filesystem::path& temporary,
                     std::optional<ExportNote>& note) {
  int err = EEXIST;
  for (int attempt = 0; attempt < 8 && err == EEXIST; ++attempt) {
    const std::string tag = base::random_uuid().substr(0, 8);
    temporary = destination.parent_path() /
                (destination.filename().native() + "." + tag + ".quorvane-export-tmp");
    note.emplace(data_dir, tag, temporary);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    err = errno;
    note.reset();
  }
  return -err;
}

}  // namespace

base::Result<void> export_clip(const app::AppHandle& app, const std::filesystem::path& source,
                               const std::filesystem::path& destination) {
  auto root = paths::clips_root(app);
  if (!root) return root.error();
  // Only clip files are exported: a path that leaves the clips root is no clip video.
  if (!source.is_absolute() || !base::is_under_root(*root, source)) return base::fail(kNotFound);
  // The page names the destination, but only the user's own choice of this run is
  // written: never a path with ".." in it, never a file the user did not choose.
  const bool plain = std::none_of(destination.begin(), destination.end(),
                                  [](const std::filesystem::path& part) { return part == ".."; });
  if (!destination.is_absolute() || !plain ||
      !base::is_plain_component(destination.filename().string()) ||
      !app.may_write_file(destination)) {
    return base::fail(kNotChosen);
  }
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return base::fail(kNotFound);
  struct stat info {};
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    return base::fail(kNotFound);
  }

  const bool replace = exists_no_follow(destination);
  if (replace && !app.may_replace_file(destination)) {
    ::close(in);
    return export_failure(EEXIST);
  }
  std::filesystem::path temporary;
  std::optional<ExportNote> note;
  // The clips root was found, so the data directory is known.
  const int out = create_temporary(*app.app_data_dir(), destination, temporary, note);
  if (out < 0) {
    ::close(in);
    return export_failure(-out);
  }
  int err = copy_contents(in, out);
  ::close(in);
  if (err == 0 && ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && err == 0) err = errno;
  if (err == 0) {
    if (replace) {
      if (::rename(temporary.c_str(), destination.c_str()) != 0) err = errno;
    } else {
      err = rename_no_replace(temporary, destination);
    }
  }
  if (err != 0) {
    ::unlink(temporary.c_str());
    return export_failure(err);
  }
  return {};
}

namespace {

std::filesystem::path first_free_name(const std::filesystem::path& folder,
                                      const std::string& file_name) {
  auto candidate = folder / file_name;
  if (!exists_no_follow(candidate)) return candidate;
  const std::filesystem::path name(file_name);
  const std::string stem = name.stem().string();
  const std::string extension = name.extension().string();  // with its dot, or empty
  for (unsigned long n = 2;; ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    if (!exists_no_follow(candidate)) return candidate;
  }
}

}  // namespace

base::Result<std::string> resolve_export_destination(app::AppHandle& app,
                                                     const std::filesystem::path& folder,
                                                     const std::string& file_name) {
  if (!base::is_plain_component(file_name)) return base::fail(kBadName);
  const auto destination = first_free_name(folder, file_name);
  app.offer_new_file(destination);
  return base::to_valid_utf8(destination.string());
}

}  // namespace video::clip
