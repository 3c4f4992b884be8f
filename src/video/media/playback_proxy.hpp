#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "base/result.hpp"

namespace video::playback_proxy {

// What `ensure_playable_source` answers: the file the page should play.
struct PlaybackSource {
  std::string path;
  bool proxied = false;
  std::optional<std::string> audio_codec;
};

void to_json(nlohmann::ordered_json& out, const PlaybackSource& source);

// What decides whether the web view plays a source: its first picture and sound streams.
struct StreamFacts {
  std::string codec;
  std::string profile;
  std::string pix_fmt;
};
struct SourceStreams {
  std::optional<StreamFacts> video;
  std::optional<StreamFacts> audio;
};

// The first video and audio streams of ffprobe's JSON stream list; a text that is no such
// list gives no streams.
SourceStreams streams_from_probe(std::string_view probe_json);

// Whether the web view decodes both the picture and the sound as they are: 8-bit 4:2:0
// H.264 in a profile it decodes, and AAC or MP3 sound or none.
bool web_view_plays(const SourceStreams& streams);

// Only regular files reach the tools, so no device or pipe is opened: "Source file not
// found" or "This file doesn't look like a supported video" otherwise; a file that is
// no video (probe::refuse_if_not_video) is refused as such.
base::Result<void> check_source_file(const std::filesystem::path& source);

// Whether anyone waits for an encode; one nobody waits for runs at the lowest priority.
enum class Waiting { Someone, Nobody };

// Runs ffmpeg with `args` and the work name beside `target` ("mp4.tmp" for its extension) as
// its output, then renames the work file into place, so `target` only ever exists complete.
// A failed or stopped encode removes the work file.
base::Result<void> encode_into(std::vector<std::string> args, const std::filesystem::path& target,
                               Waiting waiting, std::stop_token stop);

// Encodes `source` into H.264/AAC under the work name beside `proxy` and renames it into
// place, so `proxy` only ever exists complete. A failed or stopped encode removes the work
// file.
base::Result<void> remux_for_playback(const std::filesystem::path& source,
                                      const std::filesystem::path& proxy,
                                      std::stop_token stop = {});

// The source itself when the web view plays its picture and sound, otherwise this run's
// proxy of it, made on first use; calls for one source while it converts share that run.
base::Result<PlaybackSource> ensure_playable_source(const app::AppHandle& app,
                                                    const std::filesystem::path& source);

void register_commands(app::CommandTable& table);

// Removes "playback-proxy-cache" under the application data directory, so playback
// proxies last one run. A missing directory, a failed removal or an unresolved data
// directory are ignored.
void cleanup_legacy_playback_proxy_cache(const app::AppHandle& app);

}  // namespace video::playback_proxy
