#include "app/local_files.hpp"

#include <httplib.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <thread>

#include "base/safe_path.hpp"

namespace app::local_files {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> resolved(const fs::path& path) {
  if (!path.is_absolute()) return std::nullopt;
  std::error_code ec;
  auto out = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  return out;
}

}  // namespace

void FileScope::allow_directory(const fs::path& dir) {
  std::lock_guard lock(mutex_);
  directories_.push_back(dir);
}

void FileScope::allow_file(const fs::path& file) {
  auto path = resolved(file);
  if (!path) return;
  std::lock_guard lock(mutex_);
  files_.insert(*path);
}

bool FileScope::allows(const fs::path& file) const {
  auto path = resolved(file);
  if (!path) return false;
  std::lock_guard lock(mutex_);
  if (files_.count(*path) != 0) return true;
  return std::any_of(directories_.begin(), directories_.end(),
                     [&](const fs::path& dir) { return base::is_under_root(dir, *path); });
}

namespace {

std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

RangeAnswer answer_range(std::string_view header, std::uint64_t size) {
  using Kind = RangeAnswer::Kind;
  constexpr std::string_view unit = "bytes=";
  header = trim(header);
  if (header.substr(0, unit.size()) != unit) return {};
  const std::string_view spec = trim(header.substr(unit.size()));
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return {};
  const auto first = trim(spec.substr(0, dash));
  const auto last = trim(spec.substr(dash + 1));
  if (first.empty()) {  // the last N bytes
    const auto count = parse_number(last);
    if (!count) return {};
    if (*count == 0 || size == 0) return {Kind::Unsatisfiable, {}};
    return {Kind::Partial, {size - std::min(*count, size), size - 1}};
  }
  const auto start = parse_number(first);
  if (!start) return {};
  std::optional<std::uint64_t> end;
  if (!last.empty()) {
    end = parse_number(last);
    if (!end || *end < *start) return {};
  }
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
  for (const auto& part : file.relative_path()) {
    if (part.empty()) continue;
    url += '/';
    url += percent_encode(part.native());
  }
  if (version) url += "?v=" + percent_encode(*version);
  return url;
}

std::optional<fs::path> file_from_request_path(std::string_view path, std::string_view token) {
  if (token.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  if (path.substr(0, 1) != "/") return std::nullopt;
  path.remove_prefix(1);
  if (path.substr(0, token.size()) != token) return std::nullopt;
  path.remove_prefix(token.size());
  if (path.size() < 2 || path.front() != '/') return std::nullopt;
  return fs::path(std::string(path));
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
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& type : types) {
    if (type.extension == extension) return std::string(type.media_type);
  }
  return "application/octet-stream";
}

base::Result<std::string> make_token() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return base::fail("The secure random source is unavailable.");
  }
  std::string out;
  char hex[3];
  for (const auto b : bytes) {
    std::snprintf(hex, sizeof(hex), "%02x", b);
    out += hex;
  }
  return out;
}

struct LocalFileServer::State {
  std::shared_ptr<const FileScope> scope;
  std::string page_origin;
  std::string token;
  std::string base_url;
  httplib::Server server;
  std::thread thread;
};

namespace {

void add_cors(const httplib::Request& req, httplib::Response& res, const std::string& origin) {
  if (req.get_header_value("Origin") != origin) return;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Vary", "Origin");
  res.set_header("Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length");
}

void refuse(httplib::Response& res, int status) {
  res.status = status;
  res.set_content(status == 403 ? "Forbidden" : "Not Found", "text/plain");
}

void serve_file(const LocalFileServer::State& state, const httplib::Request& req,
                httplib::Response& res) {
  add_cors(req, res, state.page_origin);
  const auto file = file_from_request_path(req.path, state.token);
  if (!file || !state.scope->allows(*file)) return refuse(res, 403);
  std::error_code ec;
  if (!fs::is_regular_file(*file, ec)) return refuse(res, 404);
  const std::uint64_t size = fs::file_size(*file, ec);
  if (ec) return refuse(res, 404);
  auto stream = std::make_shared<std::ifstream>(*file, std::ios::binary);
  if (!*stream) return refuse(res, 403);

  // The range is answered here; httplib's own range handling would apply it twice.
  const auto answer = answer_range(req.get_header_value("Range"), size);
  const_cast<httplib::Request&>(req).ranges.clear();
  res.set_header("Accept-Ranges", "bytes");
  if (answer.kind == RangeAnswer::Kind::Unsatisfiable) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  ByteRange range{0, size == 0 ? 0 : size - 1};
  if (answer.kind == RangeAnswer::Kind::Partial) {
    range = answer.range;
    res.status = 206;
    res.set_header("Content-Range", content_range(range, size));
  } else {
    res.status = 200;
  }
  const std::uint64_t length = size == 0 ? 0 : range.last - range.first + 1;
  const std::uint64_t start = range.first;
  res.set_content_provider(
      static_cast<size_t>(length), media_type_for(*file),
      [stream, start](size_t offset, size_t want, httplib::DataSink& sink) {
        std::array<char, 64 * 1024> buffer{};
        stream->seekg(static_cast<std::streamoff>(start + offset));
        stream->read(buffer.data(), static_cast<std::streamsize>(std::min(want, buffer.size())));
        const auto got = stream->gcount();
        if (got <= 0) return false;
        return sink.write(buffer.data(), static_cast<size_t>(got));
      });
}

void answer_preflight(const LocalFileServer::State& state, const httplib::Request& req,
                      httplib::Response& res) {
  res.status = 204;
  if (req.get_header_value("Origin") != state.page_origin) return;
  res.set_header("Access-Control-Allow-Origin", state.page_origin);
  res.set_header("Vary", "Origin");
  res.set_header("Access-Control-Allow-Methods", "GET, HEAD");
  res.set_header("Access-Control-Allow-Headers", "Range");
}

}  // namespace

LocalFileServer::LocalFileServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

LocalFileServer::~LocalFileServer() {
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

const std::string& LocalFileServer::base_url() const { return state_->base_url; }

base::Result<std::unique_ptr<LocalFileServer>> LocalFileServer::start(
    std::shared_ptr<const FileScope> scope, std::string page_origin) {
  auto state = std::make_unique<State>();
  state->scope = std::move(scope);
  state->page_origin = std::move(page_origin);
  auto token = make_token();
  if (!token) return token.error();
  state->token = std::move(*token);
  State* s = state.get();
  s->server.Get(
      ".*", [s](const httplib::Request& req, httplib::Response& res) { serve_file(*s, req, res); });
  s->server.Options(".*", [s](const httplib::Request& req, httplib::Response& res) {
    answer_preflight(*s, req, res);
  });
  const int port = s->server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return base::fail("Could not start the local file server.");
  s->base_url = "http://127.0.0.1:" + std::to_string(port) + "/" + s->token;
  s->thread = std::thread([s] { s->server.listen_after_bind(); });
  return std::make_unique<LocalFileServer>(std::move(state));
}

}  // namespace app::local_files
