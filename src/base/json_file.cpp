/*
 * Reads and writes whole files so that the final name holds either the old text or the new one.
 * JSON is turned into text first, then written to a temporary file, synced and renamed over the
 * target. System errors become failure texts instead of exceptions. A file can also be moved to a
 * free name beside it, without replacing another.
 */
#include "base/json_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "base/file_io.hpp"

namespace base {

Result<std::optional<std::string>> read_state_file(const std::filesystem::path& file) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  // Tested before ec, because a missing file may set ec as well and would then look like a
  // failure.
  if (status.type() == std::filesystem::file_type::not_found) {
    return std::optional<std::string>{};
  }
  if (ec) return fail(ec.message());
  // Plain reads: a stream would throw on a read error (a directory of that name).
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return fail(std::strerror(err));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>{std::move(text)};
}

Result<std::filesystem::path> keep_aside(const std::filesystem::path& file) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  const std::string base = file.stem().string() + ".unreadable-" + stamp;
  for (int n = 1; n < 1000; ++n) {
    // The first try has no number, the second adds "-2" and the last "-999".
    const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
    const auto aside = file.parent_path() / (base + suffix + file.extension().string());
    // The kernel checks for the name and renames in one step, so no other process can take it in
    // between. A taken name moves on to the next number; other errors end the search.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      return aside;
    }
    if (errno != EEXIST) return fail(std::strerror(errno));
  }
  return fail("no free name beside the file");
}

Result<void> write_file_atomically(const std::filesystem::path& file,
                                   const std::filesystem::path& temporary,
                                   const std::string& text) {
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(std::strerror(errno));
  if (const int err = write_all(fd, text.data(), text.size()); err != 0) {
    ::close(fd);
    return fail(std::strerror(err));
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) return fail(std::strerror(errno));
  std::error_code ec;
  // Replaces the target in one step, which requires both paths to be on the same file system.
  std::filesystem::rename(temporary, file, ec);
  if (ec) return fail(ec.message());
  return {};
}

Result<void> write_state_file(const std::filesystem::path& file,
                              const nlohmann::ordered_json& value) {
  std::string text;
  try {
    // dump throws on a string that is not valid UTF-8; no file has been touched by then.
    text = value.dump(2);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  auto temporary = file;
  // Appends to the whole name instead of replacing the extension: "a.json" becomes "a.json.tmp".
  temporary += ".tmp";
  return write_file_atomically(file, temporary, text);
}

}  // namespace base
