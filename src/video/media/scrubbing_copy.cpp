#include "video/media/scrubbing_copy.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/leftovers.hpp"
#include "video/media/playback_proxy.hpp"
#include "video/render/media_paths.hpp"

namespace video::scrubbing_copy {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnwanted = "The scrubbing copy is no longer wanted";
constexpr std::string_view kForm = "-scrub1";
constexpr std::string_view kCopyExtension = ".mp4";
constexpr std::string_view kWorkExtension = ".mp4.tmp";

base::Result<fs::path> cache_dir(const app::AppHandle& app) {
  auto data = app.app_data_dir();
  if (!data) {
    return base::fail("Could not resolve application data directory: " + data.error().message);
  }
  const auto dir = *data / kCacheDir;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    return base::fail("Could not create scrubbing copy cache directory " + paths::path_text(dir) +
                      ": " + ec.message());
  }
  return dir;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const ScrubbingCopy& copy) {
  out = nlohmann::ordered_json::object();
  out["path"] = copy.path;
}

base::Result<std::string> copy_key(const fs::path& source) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) {
    return base::fail("Could not read file: " + std::string(std::strerror(errno)));
  }
  const auto key = paths::cache_key_from(source, static_cast<std::uint64_t>(st.st_size),
                                         static_cast<std::int64_t>(st.st_mtim.tv_sec));
  return key + "-" + std::to_string(st.st_mtim.tv_nsec) + std::string(kForm);
}

base::Result<void> encode(const fs::path& source, const fs::path& copy, std::stop_token stop) {
  // At most 540 lines, a keyframe every 5 frames, no B-frames and the decoder-friendly
  // tuning: a seek then decodes at most a few small frames. No sound: the source keeps it.
  std::vector<std::string> args{"-y",
                                "-i",
                                paths::tool_path(source),
                                "-map",
                                "0:v:0",
                                "-an",
                                "-sn",
                                "-dn",
                                "-vf",
                                std::string("scale=-2:'min(") + std::to_string(kLines) + ",ih)'",
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-tune",
                                "fastdecode",
                                "-g",
                                std::to_string(kKeyframeInterval),
                                "-bf",
                                "0",
                                "-crf",
                                "28",
                                "-pix_fmt",
                                "yuv420p",
                                "-movflags",
                                "+faststart",
                                "-f",
                                "mp4"};
  // Opening never waits for it: seeks go to the source until it is there.
  return playback_proxy::encode_into(std::move(args), copy, playback_proxy::Waiting::Nobody,
                                     std::move(stop));
}

base::Result<ScrubbingCopy> ensure_scrubbing_copy(const app::AppHandle& app, const fs::path& source,
                                                  std::stop_token stop) {
  if (stop.stop_requested()) return base::fail(std::string(kUnwanted));
  if (auto usable = playback_proxy::check_source_file(source); !usable) return usable.error();
  auto key = copy_key(source);
  if (!key) return key.error();
  auto dir = cache_dir(app);
  if (!dir) return dir.error();
  const auto copy = *dir / (*key + std::string(kCopyExtension));
  std::error_code ec;
  if (fs::is_regular_file(copy, ec)) {
    fs::last_write_time(copy, fs::file_time_type::clock::now(), ec);
    return ScrubbingCopy{paths::path_text(copy)};
  }
  if (auto made = encode(source, copy, stop); !made) {
    return stop.stop_requested() ? base::fail(std::string(kUnwanted)) : made.error();
  }
  // A source written again while it was read gives a copy of neither content.
  const auto after = copy_key(source);
  if (!after || *after != *key) {
    fs::remove(copy, ec);
    return base::fail("Could not prepare this video for playback");
  }
  evict_least_recent(*dir, kCacheLimitBytes, copy);
  return ScrubbingCopy{paths::path_text(copy)};
}

std::optional<fs::path> kept_copy(const app::AppHandle& app, const fs::path& source) {
  const auto data = app.app_data_dir();
  const auto key = copy_key(source);
  if (!data || !key) return std::nullopt;
  const auto copy = *data / kCacheDir / (*key + std::string(kCopyExtension));
  std::error_code ec;
  if (!fs::is_regular_file(copy, ec)) return std::nullopt;
  return copy;
}

void evict_least_recent(const fs::path& dir, std::uintmax_t limit, const fs::path& keep) {
  struct Kept {
    fs::file_time_type used;
    std::uintmax_t size;
    fs::path path;
  };
  std::vector<Kept> copies;
  std::uintmax_t total = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const auto name = entry.path().filename().native();
    if (!ends_with(name, kCopyExtension) || !entry.is_regular_file(ec)) continue;
    const auto size = entry.file_size(ec);
    if (ec) continue;
    const auto used = entry.last_write_time(ec);
    if (ec) continue;
    total += size;
    if (entry.path() != keep) copies.push_back({used, size, entry.path()});
  }
  std::sort(copies.begin(), copies.end(),
            [](const Kept& a, const Kept& b) { return a.used < b.used; });
  for (const auto& copy : copies) {
    if (total <= limit) break;
    if (fs::remove(copy.path, ec)) total -= copy.size;
  }
}

void tidy_cache(const fs::path& data_dir) {
  const auto dir = data_dir / kCacheDir;
  base::leftovers::remove_files(
      dir, [](std::string_view name) { return ends_with(name, kWorkExtension); });
  evict_least_recent(dir, kCacheLimitBytes);
}

void register_commands(app::CommandTable& table) {
  // A whole match is encoded: in the background lane, never on a thread the user's work needs.
  table.add(app::make_command(
      "ensure_scrubbing_copy", app::Mode::Background,
      [](app::CommandContext& ctx, std::string path) {
        return ensure_scrubbing_copy(ctx.app, path, ctx.stop);
      },
      app::arg::text("path")));
}

}  // namespace video::scrubbing_copy
