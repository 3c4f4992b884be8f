/*
 * Asks ffprobe, and in one case ffmpeg, about media files and turns the printed text into checked
 * values. For a source file, probe_video checks the path, runs the tool under a time limit and
 * hands its JSON to metadata_from_probe; refuse_if_not_video then judges the outcome by its error
 * text. The functions for clips answer single questions, such as length, frame count or sound
 * format, and share the same number and text parsers. No result is kept between calls, so each
 * probe starts a new process.
 */
#include "video/render/probe.hpp"

#include <sys/stat.h>

#include <boost/asio/post.hpp>
#include <charconv>
#include <cmath>
#include <future>
#include <limits>

#include "app/runtime.hpp"
#include "base/sidecar_timeout.hpp"
#include "base/utf8.hpp"
#include "video/render/media_paths.hpp"

namespace {

// Tool output ends in a line break, which parse_decimal would refuse. Text of nothing but white
// space becomes empty, which callers read as no answer.
std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(first, last - first + 1));
}

}  // namespace

namespace video::probe {

using nlohmann::json;

void to_json(nlohmann::ordered_json& out, const VideoMetadata& m) {
  using json = nlohmann::ordered_json;
  out = json::object();
  out["fileName"] = m.file_name;
  out["durationSec"] = m.duration_sec;
  out["width"] = m.width;
  out["height"] = m.height;
  out["fps"] = m.fps;
  out["container"] = m.container;
  out["codecName"] = m.codec_name;
  out["audioCodec"] = m.audio_codec ? json(*m.audio_codec) : json(nullptr);
  out["hasAudio"] = m.has_audio;
  out["bitRate"] = m.bit_rate ? json(*m.bit_rate) : json(nullptr);
  out["pixFmt"] = m.pix_fmt ? json(*m.pix_fmt) : json(nullptr);
  out["fileSizeBytes"] = m.file_size_bytes;
}

// Takes the whole text or nothing, so "12.5s" fails. A leading plus is stripped because from_chars
// does not accept one, but "+-5" keeps it and is refused. from_chars also reads "inf" and "nan",
// so a value is not necessarily finite.
std::optional<double> parse_decimal(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// 30000/1001 gives about 29.97. Text without exactly one slash gives 0, as does a zero denominator
// such as 0/0, so 0 stands for no known rate. An unreadable denominator counts as 1.
double parse_fraction(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos || text.find('/', slash + 1) != std::string_view::npos) {
    return 0;
  }
  const double num = parse_decimal(text.substr(0, slash)).value_or(0);
  const double den = parse_decimal(text.substr(slash + 1)).value_or(1);
  return den == 0 ? 0 : num / den;
}

namespace {

// A number too large for Int gives nothing instead of a clipped value, and so does text left over
// after the digits, as in "12k".
template <class Int>
std::optional<Int> parse_integer(std::string_view text, bool allow_minus) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
  } else if (!allow_minus && !text.empty() && text[0] == '-') {
    return std::nullopt;
  }
  if (text.empty() || text[0] == '+') return std::nullopt;
  Int value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// A missing key, a value of another type and a JSON value that is no object all give nothing, so
// callers can pass a part of the document without checking it first.
std::optional<std::string> text_at(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

namespace {

// A size that is missing or not a whole number, such as a string, reads as 0 and does not fail the
// probe.
std::int64_t dimension(const json& stream, const char* key) {
  const auto it = stream.find(key);
  if (it == stream.end()) return 0;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_unsigned() &&
      it->get<std::uint64_t>() <=
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(it->get<std::uint64_t>());
  }
  return 0;
}

// The pointer leads into streams, which must outlive it and stay unchanged. Entries that are not
// objects are passed over.
const json* first_stream_of(const json& streams, std::string_view type) {
  for (const auto& s : streams) {
    if (s.is_object() && text_at(s, "codec_type") == std::optional<std::string>(type)) return &s;
  }
  return nullptr;
}

}  // namespace

base::Result<VideoMetadata> metadata_from_probe(const std::filesystem::path& path,
                                                std::string_view probe_json) {
  json doc = json::parse(probe_json, nullptr, false);
  if (doc.is_discarded()) return base::fail("Could not read this file's details");
  // Missing parts become null or an empty list, so the lookups below find nothing instead of
  // failing. From here on, only the lack of a video stream is an error.
  const json format = doc.is_object() && doc.contains("format") ? doc["format"] : json();
  json streams = doc.is_object() && doc.contains("streams") ? doc["streams"] : json::array();
  if (!streams.is_array()) streams = json::array();

  const json* video = first_stream_of(streams, "video");
  if (video == nullptr) return base::fail("No video stream found in this file");
  const json* audio = first_stream_of(streams, "audio");

  VideoMetadata m;
  const std::string name = path.filename().native();
  // A path that ends in a slash has an empty file name, and the whole path stands in for it.
  m.file_name = base::to_valid_utf8(name.empty() ? path.native() : name);
  // ffprobe prints duration, bit_rate and size as strings, hence text_at and the parsers. An
  // unreadable duration stays 0, which probe_video refuses.
  if (auto d = text_at(format, "duration")) m.duration_sec = parse_decimal(*d).value_or(0);
  m.width = dimension(*video, "width");
  m.height = dimension(*video, "height");
  m.fps = parse_fraction(text_at(*video, "r_frame_rate").value_or("0/1"));
  m.container = text_at(format, "format_name").value_or("unknown");
  m.codec_name = text_at(*video, "codec_name").value_or("unknown");
  if (audio != nullptr) m.audio_codec = text_at(*audio, "codec_name");
  m.has_audio = audio != nullptr;
  if (auto b = text_at(format, "bit_rate")) m.bit_rate = parse_integer<std::int64_t>(*b, true);
  m.pix_fmt = text_at(*video, "pix_fmt");
  if (auto s = text_at(format, "size")) {
    m.file_size_bytes = parse_integer<std::uint64_t>(*s, false).value_or(0);
  }
  return m;
}

namespace {

constexpr const char* kNotFound = "Source file not found";
constexpr const char* kNoLook = "This file doesn't look like a supported video";

// Whether a probe's failure says the file was read and is no video, rather than that it
// could not be reached.
bool is_verdict(const base::Error& error) {
  // Errors are told apart by text alone, so these messages must match those in probe_video:
  // rewording one there but not here would make an unreachable file count as no video.
  return error.message != kNotFound && error.message != "Could not start the video inspector" &&
         !error.message.starts_with("This file is taking too long to read");
}

}  // namespace

// The checks before the tool tell a missing file from one of the wrong kind. stat follows links,
// so a link to a regular file passes.
base::Result<VideoMetadata> probe_video(const std::filesystem::path& path) {
  struct stat st {};
  if (!path.is_absolute() || ::stat(path.c_str(), &st) != 0) return base::fail(kNotFound);
  // Only regular files reach the tool, so no device or pipe is opened.
  if (!S_ISREG(st.st_mode)) return base::fail(kNoLook);
  auto command = base::sidecar::make_command("ffprobe");
  if (!command) return base::fail("Could not start the video inspector");
  command->args = {"-v",           "error",         "-print_format",       "json",
                   "-show_format", "-show_streams", paths::tool_path(path)};
  auto run = base::sidecar_timeout::run_with_timeout(*command, base::sidecar_timeout::kProbeLimit);
  if (!run) {
    return base::fail(
        "This file is taking too long to read \u2014 it may still be downloading from cloud "
        "storage. Try again once it's fully downloaded.");
  }
  if (!run->success) return base::fail(kNoLook);
  auto metadata = metadata_from_probe(path, run->stdout_bytes);
  // A still image reads as a video stream without a duration: nothing plays or cuts.
  if (metadata && !(std::isfinite(metadata->duration_sec) && metadata->duration_sec > 0)) {
    return base::fail(kNotVideo);
  }
  return metadata;
}

// Succeeds whenever it cannot tell: a path that is missing, relative or not a regular file passes,
// and so does a probe that ran out of time. Only a file that was looked at and found to be no
// video is refused.
base::Result<void> refuse_if_not_video(const std::filesystem::path& path) {
  struct stat st {};
  if (!path.is_absolute() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  auto metadata = probe_video(path);
  if (!metadata && is_verdict(metadata.error())) return base::fail(kNotVideo);
  return {};
}

base::Result<bool> source_exists(app::CommandContext& ctx, const std::filesystem::path& path,
                                 std::chrono::milliseconds limit) {
  // A relative path leads nowhere for the tools, so it is missing here as well; so is any
  // file the program may not read (only the user's choices and its own files are looked at).
  if (!path.is_absolute() || !ctx.app.may_read_file(path)) return false;
  // The check runs on the blocking pool so a hanging volume holds none of the workers; a
  // late answer lands in the shared state and is dropped.
  auto task = std::make_shared<std::packaged_task<bool()>>([path] {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  });
  auto answer = task->get_future();
  // The posted handler holds its own reference to the task, and the task its own copy of path, so
  // both stay alive if the wait below gives up first. A future from a packaged_task does not block
  // when it is destroyed, so the timeout really returns.
  boost::asio::post(ctx.runtime.blocking, [task] { (*task)(); });
  if (answer.wait_for(limit) != std::future_status::ready) return base::fail("timed_out");
  // get() throws again whatever the check threw on the pool, and it becomes an ordinary error
  // here.
  try {
    return answer.get();
  } catch (...) {
    return base::fail("check_failed");
  }
}

}  // namespace video::probe

namespace video::clip {

namespace {

const char* const kUnreadableSound = "Could not read this file's sound.";
const char* const kSlowRead =
    "This file is taking too long to read \u2014 it may still be downloading from cloud storage.";

// Success means only that the tool ran within the limit; callers must look at run->success
// themselves. The path is added after the options, so args must not hold it.
base::Result<base::sidecar_timeout::SidecarOutput> probe_stream(const std::filesystem::path& path,
                                                                std::vector<std::string> args,
                                                                std::string_view start_failure) {
  auto command = base::sidecar::make_command("ffprobe");
  if (!command) return base::fail(std::string(start_failure) + command.error().message);
  command->args = std::move(args);
  command->args.push_back(paths::tool_path(path));
  auto run = base::sidecar_timeout::run_with_timeout(*command, base::sidecar_timeout::kProbeLimit);
  if (!run) return base::fail(kSlowRead);
  return run;
}

}  // namespace

// False also covers a probe that could not start, ran out of time or failed, so it does not prove
// that the file is silent.
bool has_audio_stream(const std::filesystem::path& path) {
  auto run = probe_stream(
      path,
      {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=index", "-of", "csv=p=0"},
      "");
  return run && run->success && !trimmed(base::to_valid_utf8(run->stdout_bytes)).empty();
}

base::Result<double> probe_duration_sec(const std::filesystem::path& path) {
  // csv=p=0 leaves out the section name, so the output is the bare number and a line break.
  auto run =
      probe_stream(path, {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0"},
                   "Could not start ffprobe: ");
  if (!run) return run.error();
  if (!run->success) return base::fail("Could not read this file's details.");
  auto value = probe::parse_decimal(trimmed(base::to_valid_utf8(run->stdout_bytes)));
  if (!value) return base::fail("Could not read this file's duration.");
  return *value;
}

// Measures the sound by decoding it, not by what the file states. Decoding stops at longest_sec
// rounded up: 12.3 becomes 13 s, about 208,000 bytes at most. An output of 16,000 bytes is 8,000
// samples, or 1 s. A file without a sound stream fails, since the map requires one.
base::Result<double> probe_sound_sec(const std::filesystem::path& path, double longest_sec) {
  // Mono 16-bit samples at a low rate: two bytes a sample, a small output even at the limit.
  constexpr int kRate = 8000;
  auto command = base::sidecar::make_command("ffmpeg");
  if (!command) return base::fail("Could not start ffmpeg: " + command.error().message);
  command->args = {"-v",   "error", "-i",  paths::tool_path(path),
                   "-map", "0:a:0", "-t",  std::to_string(static_cast<int>(std::ceil(longest_sec))),
                   "-ac",  "1",     "-ar", std::to_string(kRate),
                   "-f",   "s16le", "-"};
  auto run = base::sidecar_timeout::run_with_timeout(*command, base::sidecar_timeout::kProbeLimit);
  if (!run) return base::fail(kSlowRead);
  if (!run->success) return base::fail(kUnreadableSound);
  return static_cast<double>(run->stdout_bytes.size() / 2) / kRate;
}

// Gives the time at which the last frame begins, as a seek position: the picture's end less one
// frame. With a stream start of 0.08, a file start of 0, a duration of 10 s and 25 fps, that is
// 0.08 + 10 - 0.04 = 10.04.
std::optional<double> probe_last_picture_sec(const std::filesystem::path& path) {
  auto run =
      probe_stream(path,
                   {"-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=start_time,duration,avg_frame_rate:format=start_time", "-of", "json"},
                   "");
  if (!run || !run->success) return std::nullopt;
  const auto doc = nlohmann::json::parse(run->stdout_bytes, nullptr, false);
  // contains is asked first because operator[] on a const document must not be given a missing
  // key.
  if (!doc.is_object() || !doc.contains("streams") || !doc["streams"].is_array() ||
      doc["streams"].empty()) {
    return std::nullopt;
  }
  const auto& stream = doc["streams"][0];
  const auto duration = probe::parse_decimal(probe::text_at(stream, "duration").value_or(""));
  const double fps = probe::parse_fraction(probe::text_at(stream, "avg_frame_rate").value_or(""));
  if (!duration || *duration <= 0 || !(fps > 0)) return std::nullopt;
  // Seeks count from the file's start, which may lie before the picture's.
  const auto stream_start = probe::parse_decimal(probe::text_at(stream, "start_time").value_or(""));
  const auto file_start =
      doc.contains("format")
          ? probe::parse_decimal(probe::text_at(doc["format"], "start_time").value_or(""))
          : std::nullopt;
  // With either start unknown, the two are taken to coincide.
  const double offset = stream_start && file_start ? *stream_start - *file_start : 0;
  return std::max(0.0, offset + *duration - 1 / fps);
}

// Counts packets, which needs no decoding, and takes one packet as one frame.
base::Result<std::int64_t> count_video_frames(const std::filesystem::path& path) {
  auto run = probe_stream(path,
                          {"-v", "error", "-select_streams", "v:0", "-count_packets",
                           "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0"},
                          "Could not start ffprobe: ");
  if (!run) return run.error();
  if (!run->success) return base::fail("Could not read this clip.");
  // A piece cut from past the picture's end holds no video stream at all.
  const auto text = trimmed(base::to_valid_utf8(run->stdout_bytes));
  if (text.empty()) return std::int64_t{0};
  const auto value = probe::parse_decimal(text);
  if (!value || *value < 0) return base::fail("Could not read this clip.");
  return static_cast<std::int64_t>(*value);
}

// An empty optional means the file was read and has no sound stream; an error means its sound
// could not be described.
base::Result<std::optional<AudioFormat>> probe_audio_format(const std::filesystem::path& path) {
  auto run = probe_stream(path,
                          {"-v", "error", "-select_streams", "a:0", "-show_entries",
                           "stream=sample_rate,channels,channel_layout", "-of", "json"},
                          "Could not start ffprobe: ");
  if (!run) return run.error();
  const auto doc = nlohmann::json::parse(run->stdout_bytes, nullptr, false);
  if (!run->success || !doc.is_object()) return base::fail(kUnreadableSound);
  const auto it = doc.find("streams");
  if (it == doc.end() || !it->is_array() || it->empty()) return std::optional<AudioFormat>{};
  const auto& s = (*it)[0];
  const auto rate = probe::parse_decimal(probe::text_at(s, "sample_rate").value_or(""));
  // ffprobe prints sample_rate as a string but channels as a number, so the two are read in
  // different ways. A missing channel count stays 0 and fails the range check.
  const auto ch = s.is_object() ? s.find("channels") : s.end();
  const long long channels = ch != s.end() && ch->is_number_integer() ? ch->get<long long>() : 0;
  if (!rate || *rate < 1 || *rate > 768000 || channels < 1 || channels > 64) {
    return base::fail(kUnreadableSound);
  }
  AudioFormat format;
  format.sample_rate = static_cast<int>(*rate);
  const std::string layout = probe::text_at(s, "channel_layout").value_or("");
  if (!layout.empty() && layout != "unknown") {
    format.channel_layout = layout;
  } else {
    // Without a named layout, one is made from the count: 1 gives mono, 2 gives stereo and 6 gives
    // 6c.
    format.channel_layout = channels == 1   ? "mono"
                            : channels == 2 ? "stereo"
                                            : std::to_string(channels) + "c";
  }
  return std::optional<AudioFormat>{format};
}

}  // namespace video::clip
