/*
 * Turns paths into the forms the render code needs: readable text for messages, arguments for
 * ffmpeg, and cache keys with the locations built from them. A key combines the source's
 * cleaned-up name with its size and modification time, so an edited file normally gets a new key.
 * The cache functions create missing directories under the application data directory and report
 * failures with the path in the message.
 */
#include "video/render/media_paths.hpp"

#include <sys/stat.h>
#include <unicode/uchar.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/utf8.hpp"

namespace video::paths {

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0.
size_t utf8_sequence(std::string_view s, char32_t& cp) {
  // Reads the first byte unchecked, so `s` must not be empty; the caller's loop condition ensures
  // that.
  const auto b0 = static_cast<unsigned char>(s[0]);
  size_t len = b0 < 0x80           ? 1
               : (b0 >> 5) == 0x6  ? 2
               : (b0 >> 4) == 0xE  ? 3
               : (b0 >> 3) == 0x1E ? 4
                                   : 0;
  if (len == 0 || len > s.size()) return 0;
  // Keeps the payload bits of the first byte; each later byte adds six. For C3 A9 this gives 3,
  // then 3 * 64 + 0x29 = 0xE9, which is "é".
  cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The smallest code point for each length, which rejects overlong forms: C0 80 decodes to 0,
  // below the 0x80 that two bytes require. Surrogates and values past the Unicode range are
  // refused as well.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// A key keeps the stem's alphanumeric characters: those with the Unicode property
// Alphabetic or the general category Nd, Nl or No ("²", "½" and "①" stay), by ICU's
// tables whatever the process locale is.
bool is_key_char(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

// Invalid bytes may be altered here, so the result is for display and not for opening the file.
std::string path_text(const std::filesystem::path& path) {
  return base::to_valid_utf8(path.native());
}

// The prefix stops ffmpeg from reading a name with a colon as a protocol or a leading dash as an
// option. The path's bytes are kept unchanged.
std::string tool_path(const std::filesystem::path& path) { return "file:" + path.native(); }

std::string cache_key_from(const std::filesystem::path& source, std::uint64_t size,
                           std::int64_t mtime_seconds) {
  const std::string name = source.filename().native();
  std::string stem;
  if (name.empty() || name == "." || name == "..") {
    stem = "source";
  } else {
    stem = base::to_valid_utf8(source.stem().native());
  }
  std::string mapped;
  size_t count = 0;
  size_t i = 0;
  // The limit counts characters and not bytes, so a long name is not cut inside a UTF-8 sequence.
  while (i < stem.size() && count < 48) {
    char32_t cp = 0;
    const size_t len = utf8_sequence(std::string_view(stem).substr(i), cp);
    if (is_key_char(cp)) {
      mapped.append(stem, i, len);
    } else {
      // Dots, spaces and punctuation all end up here, so the key stays a single path component:
      // "my-clip 2.mp4" with size 1000 and time 5 gives "my_clip_2-1000-5".
      mapped += '_';
    }
    i += len;
    ++count;
  }
  // Times before 1970 count as 0, which avoids a second minus sign in the key.
  return mapped + "-" + std::to_string(size) + "-" +
         std::to_string(mtime_seconds < 0 ? 0 : mtime_seconds);
}

base::Result<std::string> compute_cache_key(const std::filesystem::path& source) {
  struct stat st {};
  // stat follows symbolic links, so size and time belong to the target while the name in the key
  // is the link's.
  if (::stat(source.c_str(), &st) != 0) {
    return base::fail("Could not read file: " + std::string(std::strerror(errno)));
  }
  return cache_key_from(source, static_cast<std::uint64_t>(st.st_size),
                        static_cast<std::int64_t>(st.st_mtim.tv_sec));
}

namespace {

base::Result<std::filesystem::path> make_dir(const std::filesystem::path& dir,
                                             const std::string& failure_prefix) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // Checks that the path really is a directory, so a plain file in its place is reported here and
  // not at the first write into it.
  if (!ec && !std::filesystem::is_directory(dir, ec)) {
    ec = std::make_error_code(std::errc::not_a_directory);
  }
  if (ec) return base::fail(failure_prefix + path_text(dir) + ": " + ec.message());
  return dir;
}

}  // namespace

base::Result<std::filesystem::path> cache_dir_for_key(const app::AppHandle& app,
                                                      std::string_view key) {
  auto data = app.app_data_dir();
  if (!data)
    return base::fail("Could not resolve application data directory: " + data.error().message);
  // The root is made in a step of its own so that its failure carries a different message from
  // that of the key's directory.
  auto root = make_dir(*data / "thumbnail-cache", "Could not create thumbnail cache directory ");
  if (!root) return root.error();
  return make_dir(*root / std::string(key), "Could not create cache directory ");
}

base::Result<std::filesystem::path> create_cache_subdir(const std::filesystem::path& dir) {
  return make_dir(dir, "Could not create cache directory ");
}

base::Result<std::filesystem::path> playback_proxy_path_for_key(const app::AppHandle& app,
                                                                std::string_view key) {
  auto data = app.app_data_dir();
  if (!data)
    return base::fail("Could not resolve application data directory: " + data.error().message);
  auto root =
      make_dir(*data / "playback-proxy-cache", "Could not create playback proxy cache directory ");
  if (!root) return root.error();
  // Only the root directory is created; the returned path names a file that may not exist yet.
  return *root / (std::string(key) + ".mp4");
}

}  // namespace video::paths
