#include "video/media/playback_proxy.hpp"

#include <sys/stat.h>

#include <array>
#include <system_error>

#include "base/utf8.hpp"
#include "video/render/media_paths.hpp"
#include "video/render/segments.hpp"
#include "video/render/sidecar.hpp"
#include "video/render/sidecar_timeout.hpp"

namespace video::playback_proxy {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNotPrepared = "Could not prepare this video for playback";
constexpr std::string_view kNotAVideo = "This file doesn't look like a supported video";

// Sounds every web view build on this system decodes; anything else gets a proxy.
constexpr std::array<std::string_view, 2> kPlayableSounds = {"aac", "mp3"};

bool is_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const PlaybackSource& source) {
  out = nlohmann::ordered_json::object();
  out["path"] = source.path;
  out["proxied"] = source.proxied;
  out["audioCodec"] = source.audio_codec ? nlohmann::ordered_json(*source.audio_codec) : nullptr;
}

std::optional<std::string> audio_codec_from_probe(std::string_view probe_output) {
  std::string text = base::to_valid_utf8(probe_output);
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kBlank) - first + 1);
  while (!text.empty() && text.back() == ',') text.pop_back();
  if (text.empty()) return std::nullopt;
  return text;
}

bool web_view_plays(const std::optional<std::string>& audio_codec) {
  if (!audio_codec) return true;
  for (const auto playable : kPlayableSounds) {
    if (*audio_codec == playable) return true;
  }
  return false;
}

base::Result<void> remux_for_playback(const fs::path& source, const fs::path& proxy,
                                      std::stop_token stop) {
  fs::path work = proxy;
  work.replace_extension("mp4.tmp");
  std::error_code ec;
  fs::create_directories(work.parent_path(), ec);
  if (ec) return base::fail("Could not prepare a working directory: " + ec.message());
  auto command = sidecar::make_command("ffmpeg");
  if (!command) return base::fail("Could not start the video processor");
  if (base::first_invalid_utf8(work.native()) != std::string::npos) {
    return base::fail("Invalid working file path");
  }
  // "-y" replaces a work file that an earlier, interrupted conversion left behind.
  command->args = {"-y", "-i", paths::tool_path(source), "-map", "0:v:0", "-map", "0:a:0?"};
  const auto& encode = clip::video_encode_args();
  command->args.insert(command->args.end(), encode.begin(), encode.end());
  for (const char* a : {"-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart", "-f", "mp4"}) {
    command->args.emplace_back(a);
  }
  command->args.push_back(paths::tool_path(work));

  auto run = sidecar::run_to_end(*command, std::move(stop));
  if (!run) return base::fail(std::string(kNotPrepared));
  if (run->exit_code != 0) {
    fs::remove(work, ec);
    return base::fail(std::string(kNotPrepared));
  }
  fs::rename(work, proxy, ec);
  if (ec) return base::fail("Could not finalize the playback proxy: " + ec.message());
  return {};
}

base::Result<PlaybackSource> ensure_playable_source(const app::AppHandle& app,
                                                    const fs::path& source) {
  struct stat st {};
  if (!source.is_absolute() || ::stat(source.c_str(), &st) != 0) {
    return base::fail("Source file not found");
  }
  // Only regular files reach the tools, so no device or pipe is opened.
  if (!S_ISREG(st.st_mode)) return base::fail(std::string(kNotAVideo));

  auto probe = sidecar::make_command("ffprobe");
  if (!probe) return base::fail("Could not start the video inspector");
  probe->args = {"-v",  "error",         "-select_streams",
                 "a:0", "-show_entries", "stream=codec_name",
                 "-of", "csv=p=0",       paths::tool_path(source)};
  auto run = sidecar_timeout::run_with_timeout(*probe, sidecar_timeout::kProbeLimit);
  if (!run) {
    return base::fail(
        "This file is taking too long to read \u2014 it may still be downloading from cloud "
        "storage.");
  }
  if (!run->success) return base::fail(std::string(kNotAVideo));
  auto codec = audio_codec_from_probe(run->stdout_bytes);
  if (web_view_plays(codec)) return PlaybackSource{paths::path_text(source), false, codec};

  auto key = paths::compute_cache_key(source);
  if (!key) return key.error();
  auto proxy = paths::playback_proxy_path_for_key(app, *key + "-v2");
  if (!proxy) return proxy.error();
  if (!is_file(*proxy)) {
    auto made = remux_for_playback(source, *proxy);
    if (!made) return made.error();
  }
  return PlaybackSource{paths::path_text(*proxy), true, std::move(codec)};
}

void register_commands(app::CommandTable& table) {
  table.add(app::make_command(
      "ensure_playable_source", app::Mode::Async,
      [](app::CommandContext& ctx, std::string path) {
        return ensure_playable_source(ctx.app, path);
      },
      app::arg::text("path")));
}

void cleanup_legacy_playback_proxy_cache(const app::AppHandle& app) {
  const auto dir = app.app_data_dir();
  if (!dir) return;
  std::error_code ec;
  std::filesystem::remove_all(*dir / "playback-proxy-cache", ec);
}

}  // namespace video::playback_proxy
