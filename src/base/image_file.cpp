/*
 * Takes a picture from a chosen path to one stored file per stem. Reading runs the cheap checks
 * before the costly ones and answers the bytes with their normalised extension, which storing then
 * uses for the file name. Storing and removing share one listing step and one deletion step. The
 * listing comes before any write or deletion, so a directory that cannot be listed keeps its
 * pictures as they were.
 */
#include "base/image_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/image_decode.hpp"
#include "base/json_file.hpp"
#include "base/safe_path.hpp"

namespace base::image_file {

namespace {

// Owns one descriptor, so that each early return of read_chosen_image closes it. Copying is
// deleted because two owners would close the same number twice; a negative value from a failed
// open is left alone.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string read_failure(int err) {
  return "Could not read the selected image: " + std::string(std::strerror(err));
}

// Reads until `want` bytes are in `out` or the file ends; errno on failure, else 0.
int read_up_to(int fd, std::string& out, std::size_t want) {
  char buffer[64 * 1024];
  while (out.size() < want) {
    // Bytes already in `out` count towards `want`: after the 12-byte signature read, the next call
    // continues at file offset 12 and appends.
    const std::size_t chunk = std::min(sizeof buffer, want - out.size());
    const ssize_t n = ::read(fd, buffer, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return 0;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The names in the directory, or the system's reason.
Result<std::vector<std::string>> list_names(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return fail(ec.message());
  std::vector<std::string> names;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fail(ec.message());
    names.push_back(it->path().filename().string());
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops without
  // reaching its own check and the error is seen only here.
  if (ec) return fail(ec.message());
  return names;
}

void remove_matching(const std::filesystem::path& dir, const std::vector<std::string>& names,
                     std::string_view stem, std::string_view keep) {
  // The dot closes the stem: "7." matches "7.png" but not "70.png".
  const std::string prefix = std::string(stem) + ".";
  for (const auto& name : names) {
    if (name != keep && starts_with(name, prefix)) {
      ::unlink((dir / name).c_str());  // a file only; a failure leaves it, unreported
    }
  }
}

}  // namespace

bool has_image_signature(std::string_view head) {
  return starts_with(head, "\xFF\xD8\xFF") || starts_with(head, "\x89PNG\r\n\x1A\n") ||
         (head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP");
}

Result<ChosenImage> read_chosen_image(const std::filesystem::path& source) {
  std::string extension = source.extension().string();
  // extension() includes the dot: "photo.JPG" gives ".JPG", then "JPG", then "jpg".
  if (!extension.empty()) extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
    // Only A to Z are changed, so the result does not depend on the locale.
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  if (extension != "jpg" && extension != "jpeg" && extension != "png" && extension != "webp") {
    return fail(std::string(unsupported_text));
  }
  // Non-blocking so that a named pipe cannot stall the command.
  const Fd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return fail(read_failure(errno));
  struct stat st {};
  // Asking the open descriptor rather than the path ties type and size to the very file that is
  // read below, even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return fail(read_failure(errno));
  if (!S_ISREG(st.st_mode)) return fail("Could not read the selected image: not a regular file");

  ChosenImage image{std::move(extension), {}};
  // 12 bytes are enough for the longest signature, the WebP one. A shorter file is no read error
  // here; it just yields fewer bytes to test.
  if (const int err = read_up_to(fd.get(), image.bytes, 12)) return fail(read_failure(err));
  if (!has_image_signature(image.bytes)) return fail(std::string(not_an_image_text));
  // The cap itself is allowed: 52,428,800 bytes pass and one more is refused.
  if (static_cast<std::uintmax_t>(st.st_size) > max_image_bytes) {
    return fail(std::string(too_large_text));
  }
  // One byte past the cap tells a file that grew since it was measured.
  if (const int err = read_up_to(fd.get(), image.bytes, max_image_bytes + 1)) {
    return fail(read_failure(err));
  }
  if (image.bytes.size() > max_image_bytes) return fail(std::string(too_large_text));
  if (!decodes_as_image(image.bytes)) return fail(std::string(not_an_image_text));
  return image;
}

Result<std::filesystem::path> store_image(const std::filesystem::path& dir, std::string_view stem,
                                          const ChosenImage& image, std::string_view temp_suffix,
                                          const StoreTexts& texts) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(std::string(texts.create_failed) + dir.string() + ": " + ec.message());
  auto names = list_names(dir);
  if (!names) return fail(std::string(texts.list_failed) + names.error().message);

  const std::string name = std::string(stem) + "." + image.extension;
  const std::string bad_name = std::string(texts.save_failed) + "not a plain file name";
  // Both the final and the temporary name must pass join_under_root before anything is written.
  auto target = join_under_root(dir, name, bad_name);
  if (!target) return target.error();
  auto temporary = join_under_root(dir, name + std::string(temp_suffix), bad_name);
  if (!temporary) return temporary.error();
  auto written = write_file_atomically(*target, *temporary, image.bytes);
  if (!written) return fail(std::string(texts.save_failed) + written.error().message);

  // Runs only once the new file is in place. When a png replaces a jpg for stem "7", "7.jpg" stays
  // until "7.png" has been renamed, so an earlier failure leaves the old picture. The list
  // predates the write; `name` is spared because it may be on it from an earlier store.
  remove_matching(dir, *names, stem, name);
  return *target;
}

Result<void> remove_images(const std::filesystem::path& dir, std::string_view stem,
                           std::string_view list_failed) {
  std::error_code ec;
  // exists also answers false when it could not find out, with ec set. That case goes on to the
  // listing, which can report a reason, instead of passing for a missing directory.
  if (!std::filesystem::exists(dir, ec) && !ec) return {};
  auto names = list_names(dir);
  if (!names) return fail(std::string(list_failed) + names.error().message);
  remove_matching(dir, *names, stem, {});
  return {};
}

}  // namespace base::image_file
