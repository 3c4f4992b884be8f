/*
 * Decides whether the web view can play a source file as it is and, if not, converts it to an MP4
 * proxy. ensure_playable_source leads the way: it checks the file, has ffprobe list the streams,
 * lets web_view_plays judge them and sends a refused source through convert_once to ffmpeg. A
 * finished proxy is recognised simply by its file being there, so encode_into writes under a work
 * name and renames as its last step. Calls running at the same time share a table of conversions,
 * keyed by proxy path.
 */
#include "video/media/playback_proxy.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/sidecar.hpp"
#include "base/sidecar_timeout.hpp"
#include "base/utf8.hpp"
#include "video/render/media_paths.hpp"
#include "video/render/probe.hpp"
#include "video/render/segments.hpp"

namespace video::playback_proxy {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNotPrepared = "Could not prepare this video for playback";
constexpr std::string_view kNotAVideo = "This file doesn't look like a supported video";

// What every web view build on this system decodes; anything else gets a proxy. Higher
// H.264 profiles (10-bit, 4:2:2, 4:4:4) and other picture codecs are not decoded in
// every build, so they are converted too.
constexpr std::array<std::string_view, 2> kPlayableSounds = {"aac", "mp3"};
// Names are compared whole and as ffprobe spells them, so "High 10" does not pass for "High".
constexpr std::array<std::string_view, 4> kPlayableH264Profiles = {"Constrained Baseline",
                                                                   "Baseline", "Main", "High"};

bool is_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// nlohmann/json finds this function by its name and argument type. A missing codec is written as
// null, so the "audioCodec" key is there in either case.
void to_json(nlohmann::ordered_json& out, const PlaybackSource& source) {
  out = nlohmann::ordered_json::object();
  out["path"] = source.path;
  out["proxied"] = source.proxied;
  out["audioCodec"] = source.audio_codec ? nlohmann::ordered_json(*source.audio_codec) : nullptr;
}

namespace {

// A missing or non-text field becomes an empty string, which matches no playable codec, profile or
// pixel format, so a picture with unknown facts gets a proxy. Invalid UTF-8 is repaired because
// the codec name goes out in a JSON answer, and the library throws when it writes invalid text.
std::string text_field(const nlohmann::json& stream, const char* key) {
  const auto found = stream.find(key);
  return found != stream.end() && found->is_string()
             ? base::to_valid_utf8(found->get<std::string>())
             : std::string();
}

}  // namespace

SourceStreams streams_from_probe(std::string_view probe_json) {
  SourceStreams streams;
  const auto parsed = nlohmann::json::parse(probe_json, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("streams") || !parsed["streams"].is_array()) {
    return streams;
  }
  for (const auto& stream : parsed["streams"]) {
    if (!stream.is_object()) continue;
    const auto type = text_field(stream, "codec_type");
    if (type != "video" && type != "audio") continue;
    auto& slot = type == "video" ? streams.video : streams.audio;
    // The first stream of each kind wins: for h264, aac, ac3 the sound is judged as aac. This
    // agrees with the conversion, which maps "0:v:0" and "0:a:0".
    if (slot) continue;
    slot = StreamFacts{text_field(stream, "codec_name"), text_field(stream, "profile"),
                       text_field(stream, "pix_fmt")};
  }
  return streams;
}

// Picture and sound must both pass: h264, "High", yuv420p with aac plays, the same picture with
// ac3 does not, and with no sound stream it plays. A source without a picture stream is refused.
bool web_view_plays(const SourceStreams& streams) {
  if (!streams.video) return false;
  const auto& picture = *streams.video;
  const bool eight_bit_420 = picture.pix_fmt == "yuv420p" || picture.pix_fmt == "yuvj420p";
  const bool decoded_profile = std::find(kPlayableH264Profiles.begin(), kPlayableH264Profiles.end(),
                                         picture.profile) != kPlayableH264Profiles.end();
  if (picture.codec != "h264" || !eight_bit_420 || !decoded_profile) return false;
  if (!streams.audio) return true;
  return std::find(kPlayableSounds.begin(), kPlayableSounds.end(), streams.audio->codec) !=
         kPlayableSounds.end();
}

base::Result<void> encode_into(std::vector<std::string> args, const fs::path& target,
                               Waiting waiting, std::stop_token stop) {
  fs::path work = target;
  // "abc-v2.mp4" becomes "abc-v2.mp4.tmp". The work file lies in the target's own directory, so
  // the rename stays within one file system and replaces the target in one step.
  work.replace_extension("mp4.tmp");
  std::error_code ec;
  fs::create_directories(work.parent_path(), ec);
  if (ec) return base::fail("Could not prepare a working directory: " + ec.message());
  auto command = base::sidecar::make_command("ffmpeg");
  if (!command) return base::fail("Could not start the video processor");
  if (base::first_invalid_utf8(work.native()) != std::string::npos) {
    return base::fail("Invalid working file path");
  }
  command->args = std::move(args);
  // ffmpeg takes the output name after the options that apply to it, so the caller's args have to
  // be complete up to that point. They must also name the format, which ffmpeg cannot tell from a
  // ".tmp" extension.
  command->args.push_back(paths::tool_path(work));
  command->background = waiting == Waiting::Nobody;

  auto run = base::sidecar::run_to_end(*command, std::move(stop));
  if (!run) return base::fail(std::string(kNotPrepared));
  if (run->exit_code != 0) {
    // ec is not looked at after the removal: the failed conversion is the error to report, whether
    // or not the partial file could be deleted.
    fs::remove(work, ec);
    return base::fail(std::string(kNotPrepared));
  }
  fs::rename(work, target, ec);
  if (ec) return base::fail("Could not finalize the playback proxy: " + ec.message());
  return {};
}

// Takes the first picture stream and, if there is one, the first sound stream; the "?" in "0:a:0?"
// makes the sound optional, so a silent video converts as well. Both are encoded anew, not copied.
base::Result<void> remux_for_playback(const fs::path& source, const fs::path& proxy,
                                      std::stop_token stop) {
  // "-y" replaces a work file that an earlier, interrupted conversion left behind.
  std::vector<std::string> args{"-y",   "-i",    paths::tool_path(source), "-map", "0:v:0",
                                "-map", "0:a:0?"};
  const auto& encode = clip::video_encode_args();
  args.insert(args.end(), encode.begin(), encode.end());
  // "+faststart" moves the MP4 index to the front, so a player can begin without first reading to
  // the end of the file. "-f mp4" is needed because the work name does not end in ".mp4".
  for (const char* a : {"-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart", "-f", "mp4"}) {
    args.emplace_back(a);
  }
  return encode_into(std::move(args), proxy, Waiting::Someone, std::move(stop));
}

namespace {

// One conversion per proxy at a time: a call that finds one running waits for its outcome
// instead of converting into the same work file. Proxies live for the run, and so does
// this table.
using Encoder = base::Result<void> (*)(const fs::path&, const fs::path&, std::stop_token);

// A call ends in one of three ways: it waits for a conversion already in the table, finds the
// proxy finished, or enters its own promise and converts. Looking and entering happen under one
// lock, so two calls cannot both decide to convert the same proxy.
base::Result<void> convert_once(const fs::path& source, const fs::path& proxy, Encoder encode) {
  static std::mutex mutex;
  static std::map<fs::path, std::shared_future<base::Result<void>>> running;
  std::promise<base::Result<void>> mine;
  std::shared_future<base::Result<void>> theirs;
  {
    std::lock_guard lock(mutex);
    // A successful conversion renames its file before its entry is erased, so a call that comes
    // later and finds no entry finds the proxy on disk.
    if (const auto found = running.find(proxy); found != running.end()) {
      theirs = found->second;
    } else if (is_file(proxy)) {
      return {};  // finished just before this call looked
    } else {
      running.emplace(proxy, mine.get_future().share());
    }
  }
  // Waiting and encoding both happen outside the lock, so a long conversion does not hold up calls
  // for other proxies.
  if (theirs.valid()) return theirs.get();
  // The empty stop token can never ask for a stop, so a conversion that others may be waiting for
  // runs to its own end.
  auto made = encode(source, proxy, {});
  {
    std::lock_guard lock(mutex);
    // Waiting calls hold their own copy of the shared future, so they still get the outcome after
    // the entry is gone. A failure is erased as well, which lets the next call try again.
    running.erase(proxy);
  }
  mine.set_value(made);
  return made;
}

}  // namespace

// stat follows links, so a link to a regular file is accepted. A relative or missing path is
// reported as not found, while a directory, device or pipe is refused as no video before anything
// opens it.
base::Result<void> check_source_file(const fs::path& source) {
  struct stat st {};
  if (!source.is_absolute() || ::stat(source.c_str(), &st) != 0) {
    return base::fail("Source file not found");
  }
  if (!S_ISREG(st.st_mode)) return base::fail(std::string(kNotAVideo));
  return probe::refuse_if_not_video(source);
}

base::Result<PlaybackSource> ensure_playable_source(const app::AppHandle& app,
                                                    const fs::path& source) {
  if (auto usable = check_source_file(source); !usable) return usable.error();

  auto probe = base::sidecar::make_command("ffprobe");
  if (!probe) return base::fail("Could not start the video inspector");
  // The entries asked for are the four fields that streams_from_probe reads; a field dropped here
  // would read as empty there and send playable files to conversion.
  probe->args = {
      "-v",  "error", "-show_entries",         "stream=codec_type,codec_name,profile,pix_fmt",
      "-of", "json",  paths::tool_path(source)};
  auto run = base::sidecar_timeout::run_with_timeout(*probe, base::sidecar_timeout::kProbeLimit);
  if (!run) {
    return base::fail(
        "This file is taking too long to read \u2014 it may still be downloading from cloud "
        "storage.");
  }
  if (!run->success) return base::fail(std::string(kNotAVideo));
  const auto streams = streams_from_probe(run->stdout_bytes);
  std::optional<std::string> codec;
  // This names the source's sound, also when a proxy is returned: an ac3 source answers "ac3"
  // although the proxy's own sound is AAC. An empty name counts as no codec.
  if (streams.audio && !streams.audio->codec.empty()) codec = streams.audio->codec;
  if (web_view_plays(streams)) return PlaybackSource{paths::path_text(source), false, codec};

  auto key = paths::compute_cache_key(source);
  if (!key) return key.error();
  // The suffix is part of the proxy's name, so a file made under the bare key is not taken for
  // this proxy.
  auto proxy = paths::playback_proxy_path_for_key(app, *key + "-v2");
  if (!proxy) return proxy.error();
  // This look without the lock only spares finished proxies the table; convert_once looks again
  // under its lock, so a proxy finished in between is not made twice.
  if (!is_file(*proxy)) {
    auto made = convert_once(source, *proxy, remux_for_playback);
    if (!made) return made.error();
  }
  return PlaybackSource{paths::path_text(*proxy), true, std::move(codec)};
}

void register_commands(app::CommandTable& table) {
  table.add(app::make_command(
      "ensure_playable_source", app::Mode::Render,
      [](app::CommandContext& ctx, std::string path) {
        return ensure_playable_source(ctx.app, path);
      },
      app::arg::text("path")));
}

void cleanup_legacy_playback_proxy_cache(const app::AppHandle& app) {
  const auto dir = app.app_data_dir();
  if (!dir) return;
  std::error_code ec;
  // The ec overload does not throw, so a directory that cannot be removed does not stop the
  // caller.
  std::filesystem::remove_all(*dir / "playback-proxy-cache", ec);
}

}  // namespace video::playback_proxy
