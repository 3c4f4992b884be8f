/*
 * Decides which files may be served or written, and translates between files, URLs and HTTP range
 * headers. The scope stores resolved paths under one mutex, and its checks resolve a given name
 * the same way before comparing, except the one that expects a real path. A request target is
 * first decoded, then matched against the token to give a file or an upload, and a file must still
 * pass the scope before it is opened. The URL builder is the reverse of that decoding and expects
 * a base that already ends in the token.
 */
#include "app/local_files.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <system_error>

namespace app::local_files {

namespace fs = std::filesystem;

namespace {

// Links and dot parts are resolved for as much of the path as exists and the rest is only
// normalised, so a file not yet created can be named too. A relative path is refused, as its
// meaning would depend on the current directory.
std::optional<fs::path> resolved(const fs::path& path) {
  if (!path.is_absolute()) return std::nullopt;
  std::error_code ec;
  auto out = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  return out;
}

// Whether `path` lies strictly below `dir`, both taken as they are.
bool lexically_under(const fs::path& dir, const fs::path& path) {
  // Whole components are compared, not characters, so /data/ab is not below /data/a.
  auto d = dir.begin();
  auto p = path.begin();
  for (; d != dir.end(); ++d, ++p) {
    if (d->empty()) continue;  // a trailing separator
    if (p == path.end() || *d != *p) return false;
  }
  return p != path.end();
}

}  // namespace

void FileScope::allow_directory(const fs::path& dir) {
  auto path = resolved(dir);
  // A path that cannot be resolved is dropped silently: the scope stays as it was and the caller
  // is not told.
  if (!path) return;
  std::lock_guard lock(mutex_);
  directories_.push_back(*path);
}

void FileScope::allow_file(const fs::path& file) {
  auto path = resolved(file);
  if (!path) return;
  std::lock_guard lock(mutex_);
  files_.insert(*path);
}

// Gives back the resolved path rather than the name passed in, so the caller opens what was
// checked. A missing file below an allowed directory still passes. The mutex is taken inside
// contains(), so it must not be held here.
std::optional<fs::path> FileScope::resolve(const fs::path& file) const {
  auto path = resolved(file);
  if (!path || !contains(*path)) return std::nullopt;
  return path;
}

void FileScope::allow_save_file(const fs::path& file) {
  auto path = resolved(file);
  if (!path) return;
  std::lock_guard lock(mutex_);
  save_files_.insert(*path);
}

void FileScope::allow_save_folder(const fs::path& dir) {
  auto path = resolved(dir);
  if (!path) return;
  std::lock_guard lock(mutex_);
  save_folders_.insert(*path);
}

void FileScope::offer_new_file(const fs::path& file) {
  auto path = resolved(file);
  if (!path) return;
  std::lock_guard lock(mutex_);
  // Only a file directly in a save folder is accepted: with /out allowed, /out/a.png is taken and
  // /out/sub/a.png is ignored. The folder alone makes nothing writable; each file has to be
  // offered first.
  if (save_folders_.count(path->parent_path()) != 0) offered_files_.insert(*path);
}

bool FileScope::may_write(const fs::path& file) const {
  auto path = resolved(file);
  if (!path) return false;
  std::lock_guard lock(mutex_);
  return save_files_.count(*path) != 0 || offered_files_.count(*path) != 0;
}

// Narrower than may_write(): a file that was merely offered may be written but not replaced.
bool FileScope::may_replace(const fs::path& file) const {
  auto path = resolved(file);
  if (!path) return false;
  std::lock_guard lock(mutex_);
  return save_files_.count(*path) != 0;
}

// The path is compared as it stands, so callers must pass one that is already resolved; a link or
// dot part in it would not be followed here.
bool FileScope::contains(const fs::path& real_path) const {
  std::lock_guard lock(mutex_);
  if (files_.count(real_path) != 0) return true;
  return std::any_of(directories_.begin(), directories_.end(),
                     [&](const fs::path& dir) { return lexically_under(dir, real_path); });
}

namespace {

// Digits only; a value past the 64-bit range reads as the largest one, which lies past
// the end of any file.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // On overflow from_chars still moves past all the digits, so this rejects stray characters while
  // a number that is too long reaches the range check below.
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
  if (ec != std::errc()) return std::nullopt;
  return value;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool starts_with_unit(std::string_view header, std::string_view unit) {
  if (header.size() < unit.size()) return false;
  return std::equal(unit.begin(), unit.end(), header.begin(), [](char a, char b) {
    // The cast is needed because tolower is undefined for negative char values.
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// The one range of a range set, when it holds exactly one; empty list elements are
// ignored as the list rules require.
std::optional<std::string_view> single_range(std::string_view set) {
  // For example ",0-9," gives "0-9", while "0-1,5-6" and a set of empty elements give nothing.
  std::optional<std::string_view> found;
  while (true) {
    const auto comma = set.find(',');
    const auto element = trim(set.substr(0, comma));
    if (!element.empty()) {
      if (found) return std::nullopt;
      found = element;
    }
    if (comma == std::string_view::npos) return found;
    set.remove_prefix(comma + 1);
  }
}

}  // namespace

// A default answer means the header is ignored and the whole file is sent; Unsatisfiable is kept
// for well-formed ranges that select no byte.
RangeAnswer answer_range(std::string_view header, std::uint64_t size) {
  using Kind = RangeAnswer::Kind;
  constexpr std::string_view unit = "bytes=";  // range units are case-insensitive
  header = trim(header);
  if (!starts_with_unit(header, unit)) return {};
  const auto spec = single_range(header.substr(unit.size()));
  if (!spec) return {};
  const auto dash = spec->find('-');
  if (dash == std::string_view::npos) return {};
  const auto first = spec->substr(0, dash);
  const auto last = spec->substr(dash + 1);
  if (first.empty()) {  // the last N bytes
    const auto count = parse_number(last);
    if (!count) return {};
    if (*count == 0 || size == 0) return {Kind::Unsatisfiable, {}};
    // With size 1000, "-200" gives 800 to 999, and "-5000" is cut to the whole file, 0 to 999. The
    // check for size zero above keeps size - 1 from wrapping.
    return {Kind::Partial, {size - std::min(*count, size), size - 1}};
  }
  const auto start = parse_number(first);
  if (!start) return {};
  std::optional<std::uint64_t> end;
  if (!last.empty()) {
    end = parse_number(last);
    if (!end || *end < *start) return {};  // invalid: ignored
  }
  // Also catches every start in an empty file, so size - 1 below cannot wrap. With size 1000,
  // "900-" and "900-2000" both give 900 to 999.
  if (*start >= size) return {Kind::Unsatisfiable, {}};
  return {Kind::Partial, {*start, std::min(end.value_or(size - 1), size - 1)}};
}

std::string content_range(const ByteRange& range, std::uint64_t size) {
  return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
         std::to_string(size);
}

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Works on bytes, so a space becomes %20 and a two-byte UTF-8 character becomes two escapes.
std::string percent_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0xF];
    }
  }
  return out;
}

}  // namespace

std::string file_url(std::string_view base_url, const fs::path& file,
                     std::optional<std::string_view> version) {
  std::string url(base_url);
  // Encoding part by part keeps the separators as plain slashes: /media/a b.mp4 is appended as
  // /media/a%20b.mp4.
  for (const auto& part : file.relative_path()) {
    if (part.empty()) continue;
    url += '/';
    url += percent_encode(part.native());
  }
  // The version changes only the URL: request_path() cuts the query off, so the same file is
  // found.
  if (version) url += "?v=" + percent_encode(*version);
  return url;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> request_path(std::string_view target) {
  // The query is cut before decoding, so an encoded %3F stays part of the file name.
  target = target.substr(0, target.find('?'));
  std::string out;
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') {
      out += target[i];
      continue;
    }
    // Both hex digits must be present: "%41" decodes to "A", "%4" refuses the whole target.
    // Decoding happens once, so "%2541" becomes "%41".
    if (i + 2 >= target.size()) return std::nullopt;
    const int high = hex_value(target[i + 1]);
    const int low = hex_value(target[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// Expects a decoded path. With token T, "/T/media/a.mp4" gives "/media/a.mp4"; dot parts and links
// are left for the scope to resolve.
std::optional<fs::path> file_from_request_path(std::string_view path, std::string_view token) {
  // A zero byte would end the name early once it is passed to the system as a C string.
  if (token.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  if (path.substr(0, 1) != "/") return std::nullopt;
  path.remove_prefix(1);
  if (path.substr(0, token.size()) != token) return std::nullopt;
  path.remove_prefix(token.size());
  // The slash must follow the token at once, so a longer first part that merely starts with the
  // token is refused. It is kept, which makes the result absolute.
  if (path.size() < 2 || path.front() != '/') return std::nullopt;
  return fs::path(std::string(path));
}

std::optional<UploadTarget> upload_target(std::string_view path, std::string_view token) {
  const std::string prefix = "/" + std::string(token) + "/overlay-upload/";
  if (token.empty() || !path.starts_with(prefix)) return std::nullopt;
  path.remove_prefix(prefix.size());
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto id = path.substr(0, slash);
  const auto frame = path.substr(slash + 1);
  // The frame must be the last part of the path. It may be empty here; its name is judged later,
  // when the upload is admitted.
  if (id.empty() || frame.find('/') != std::string_view::npos) return std::nullopt;
  return UploadTarget{std::string(id), std::string(frame)};
}

std::string media_type_for(const fs::path& file) {
  struct Type {
    std::string_view extension;
    std::string_view media_type;
  };
  static constexpr Type types[] = {
      {".mp4", "video/mp4"},     {".m4v", "video/mp4"},         {".mov", "video/quicktime"},
      {".webm", "video/webm"},   {".mkv", "video/x-matroska"},  {".m4a", "audio/mp4"},
      {".aac", "audio/aac"},     {".mp3", "audio/mpeg"},        {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},     {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},   {".webp", "image/webp"},       {".gif", "image/gif"},
      {".svg", "image/svg+xml"}, {".json", "application/json"}, {".txt", "text/plain"},
  };
  // Includes the dot, as the table does, and is lowered so that "CLIP.MP4" matches ".mp4".
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& type : types) {
    if (type.extension == extension) return std::string(type.media_type);
  }
  return "application/octet-stream";
}

// Sixteen random bytes become 32 lowercase hex digits, which can stand in a URL without encoding.
base::Result<std::string> make_token() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return base::fail("The secure random source is unavailable.");
  }
  std::string out;
  // Two digits and the terminating zero that snprintf writes.
  char hex[3];
  for (const auto b : bytes) {
    std::snprintf(hex, sizeof(hex), "%02x", b);
    out += hex;
  }
  return out;
}

}  // namespace app::local_files
