/*
 * Builds the argument lists for ffmpeg pieces in one shared clip format and runs them. Each
 * segment builder returns a complete list with the output path last; encode_segment, loop_picture
 * and loop_segment pair a list with its output and messages and hand them to run_ffmpeg, which
 * judges the result. The encoder and colour lists are built once and appended to each piece, so
 * that pieces can be joined without encoding again. Position matters in these lists: ffmpeg
 * applies options to the next input or output named after them.
 */
#include "video/render/segments.hpp"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "base/disk_full.hpp"
#include "base/sidecar.hpp"
#include "base/utf8.hpp"
#include "video/render/media_paths.hpp"
#include "video/render/probe.hpp"

namespace video::clip {

// Counts the processors this process may run on, not those installed: 8 give 4 threads, while 1, 2
// or 3 give 2. A failed query counts as 2 processors. The static keeps the first answer, so a
// later change of affinity has no effect.
int x264_threads() {
  static const int threads = [] {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int usable = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 2;
    return std::max(2, usable / 2);
  }();
  return threads;
}

const std::vector<std::string>& video_encode_args() {
  static const std::vector<std::string> args{"-c:v",     "libx264",
                                             "-preset",  std::string(kX264Preset),
                                             "-crf",     std::string(kX264Crf),
                                             "-threads", std::to_string(x264_threads()),
                                             "-pix_fmt", "yuv420p"};
  return args;
}

const std::vector<std::string>& color_tag_args() {
  static const std::vector<std::string> args{"-color_range",     "tv",    "-colorspace", "bt709",
                                             "-color_primaries", "bt709", "-color_trc",  "bt709"};
  return args;
}

const std::vector<std::string>& rate_and_sound_args() {
  static const std::vector<std::string> args{"-r", "25", "-c:a", "aac", "-b:a", "128k"};
  return args;
}

// Fixed notation keeps exponents out of the arguments: 0.0000001 is written that way and not as
// 1e-07. The buffer has room for the longest such text of a double, over 300 characters, so the
// six-decimal fallback is a last resort.
std::string number_text(double value) {
  char buffer[512];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buffer, end);
}

// Rounds to the nearest frame, halves upwards, and gives at least one: 2.5 s is 62.5, so 63
// frames; 0.01 s is 0.25, so 1 frame.
std::int64_t clip_frames(double seconds) {
  return std::max<std::int64_t>(1, std::llround(seconds * kClipFps));
}

std::optional<std::string> scale_to(std::optional<std::int64_t> width,
                                    std::optional<std::int64_t> height) {
  // Both sizes or neither: if one is missing or below 1 there is no scale to apply. 1281 x 719
  // gives scale=1280:718, and a 1 becomes 2 rather than 0.
  if (!width || !height || *width < 1 || *height < 1) return std::nullopt;
  auto even = [](std::int64_t n) { return std::to_string(n < 2 ? 2 : n - n % 2); };
  return "scale=" + even(*width) + ":" + even(*height);
}

namespace {

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

std::vector<std::string> encode_segment_args(const SegmentSpec& spec) {
  std::vector<std::string> a{"-y"};
  // Placed before -i, these act on the input: ffmpeg seeks there and the piece's time starts again
  // from zero.
  if (spec.start) a.insert(a.end(), {std::string(kNearestSeek), "-ss", number_text(*spec.start)});
  a.insert(a.end(), {"-i", paths::tool_path(spec.source)});
  const bool silent_input = !spec.has_sound && !spec.video_only;
  // The silence becomes input 1, which the sound mapping below relies on.
  if (silent_input) a.insert(a.end(), {"-f", "lavfi", "-i", std::string(kSilentStereo)});
  // -t takes a length, measured from the seek point: start 3 and end 8 give 5. Without a start,
  // the end on the source's timeline already is the length.
  if (spec.start && spec.end) {
    a.insert(a.end(), {"-t", number_text(*spec.end - *spec.start)});
  } else if (spec.end) {
    a.insert(a.end(), {"-t", number_text(*spec.end)});
  }
  if (spec.frame_limit) a.insert(a.end(), {"-frames:v", std::to_string(*spec.frame_limit)});
  const std::string nearest = std::string(kNearestFrames) + ",";
  if (auto scale = scale_to(spec.width, spec.height)) {
    // A -filter_complex result has to be mapped by its label. Both branches map the picture
    // explicitly, which turns off ffmpeg's own choice of streams, so the sound needs a mapping of
    // its own below.
    a.insert(a.end(), {"-filter_complex", "[0:v]" + nearest + *scale + "[v]", "-map", "[v]"});
  } else {
    a.insert(a.end(), {"-map", "0:v:0", "-vf", nearest + "scale=" + std::string(kEvenSize)});
  }
  if (spec.video_only) {
    a.push_back("-an");
  } else if (!spec.has_sound) {
    // The generated silence has no end; -shortest stops it with the picture.
    a.insert(a.end(), {"-map", "1:a:0", "-shortest"});
  } else {
    // The question mark makes the track optional, so a source that turns out to have no sound
    // still renders.
    a.insert(a.end(), {"-map", "0:a:0?"});
  }
  append(a, video_encode_args());
  append(a, color_tag_args());
  append(a, rate_and_sound_args());
  a.push_back(paths::tool_path(spec.output));
  return a;
}

std::vector<std::string> loop_segment_args(const std::filesystem::path& source,
                                           const std::filesystem::path& output, double duration,
                                           bool has_sound) {
  // The input repeats without end, so the -t below is what ends the piece; it bounds the silence
  // too, which makes -shortest unnecessary.
  std::vector<std::string> a{"-y", "-stream_loop", "-1", "-i", paths::tool_path(source)};
  if (!has_sound) a.insert(a.end(), {"-f", "lavfi", "-i", std::string(kSilentStereo)});
  a.insert(a.end(), {"-map", "0:v:0", "-vf",
                     std::string(kNearestFrames) + ",scale=" + std::string(kEvenSize)});
  a.insert(a.end(), {"-map", has_sound ? "0:a:0?" : "1:a:0"});
  a.insert(a.end(), {"-t", number_text(duration)});
  append(a, video_encode_args());
  append(a, color_tag_args());
  append(a, rate_and_sound_args());
  a.push_back(paths::tool_path(output));
  return a;
}

std::vector<std::string> loop_picture_args(const std::filesystem::path& source,
                                           const std::filesystem::path& output,
                                           std::int64_t frames) {
  // The endless loop ends after exactly this many pictures: 63 frames at 25 per second last 2.52
  // s. The rate is written out here because rate_and_sound_args would add sound settings to a
  // piece without sound.
  std::vector<std::string> a{"-y",
                             "-stream_loop",
                             "-1",
                             "-i",
                             paths::tool_path(source),
                             "-map",
                             "0:v:0",
                             "-vf",
                             std::string(kNearestFrames) + ",scale=" + std::string(kEvenSize),
                             "-frames:v",
                             std::to_string(frames),
                             "-an",
                             "-r",
                             "25"};
  append(a, video_encode_args());
  append(a, color_tag_args());
  a.push_back(paths::tool_path(output));
  return a;
}

namespace {

std::string debug_quoted(std::string_view arg) {
  std::string out = "\"";
  for (const char c : base::to_valid_utf8(arg)) {
    // Plain char may be signed; the bytes of non-ASCII letters would then be negative and pass for
    // control characters below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char buf[12];
      std::snprintf(buf, sizeof buf, "\\u{%x}", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string failure_line(std::string_view tag, std::optional<int> exit_code,
                         const std::vector<std::string>& args, std::string_view stderr_bytes) {
  std::string line = "[" + std::string(tag) + "] ffmpeg failed (exit " +
                     (exit_code ? "Some(" + std::to_string(*exit_code) + ")" : "None") +
                     ") for args [";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ", ";
    line += debug_quoted(args[i]);
  }
  return line + "]\nstderr: " + base::to_valid_utf8(stderr_bytes) + "\n";
}

base::Result<void> run_ffmpeg(std::vector<std::string> args, const std::filesystem::path& output,
                              const RenderTexts& texts, std::stop_token stop,
                              const base::sidecar::Feed& feed) {
  auto command = base::sidecar::make_command("ffmpeg");
  if (!command) return base::fail("Could not start ffmpeg: " + command.error().message);
  // From here on the list lives in the command, where the diagnostic line below reads it again.
  command->args = std::move(args);
  auto outcome = base::sidecar::run_to_end(*command, std::move(stop), feed);
  if (!outcome) return base::fail(std::string(texts.run_failed_prefix) + outcome.error().message);
  std::error_code ec;
  // An empty output is as much a failure as a missing one: nothing playable was written.
  const bool written =
      std::filesystem::exists(output, ec) && !(std::filesystem::is_regular_file(output, ec) &&
                                               std::filesystem::file_size(output, ec) == 0);
  if (outcome->ending == base::sidecar::Ending::Exited && outcome->exit_code == 0 && written)
    return {};
  if (!texts.log_tag.empty() && outcome->ending == base::sidecar::Ending::Exited) {
    std::cerr << failure_line(texts.log_tag, outcome->exit_code, command->args, outcome->err);
  }
  if (base::tells_disk_full(outcome->err)) return base::fail(base::disk_full_text(texts.failed));
  return base::fail(std::string(texts.failed));
}

base::Result<void> encode_segment(const SegmentSpec& spec, std::stop_token stop) {
  // No log tag is given, so a failure here writes no diagnostic line.
  return run_ffmpeg(encode_segment_args(spec), spec.output,
                    {"Segment render failed to run: ", "Could not render this clip."},
                    std::move(stop));
}

base::Result<void> loop_picture(const std::filesystem::path& source,
                                const std::filesystem::path& output, std::int64_t frames,
                                std::stop_token stop) {
  // Shares its log tag with loop_segment; in the logged arguments, -frames:v instead of -t tells
  // the two apart.
  return run_ffmpeg(
      loop_picture_args(source, output, frames), output,
      {"Segment render failed to run: ", "Could not render the extended pause.", "loop_segment"},
      std::move(stop));
}

base::Result<void> loop_segment(const std::filesystem::path& source,
                                const std::filesystem::path& output, double duration) {
  // Probing the source first decides whether the piece repeats its own sound or gets generated
  // silence.
  return run_ffmpeg(
      loop_segment_args(source, output, duration, has_audio_stream(source)), output,
      {"Segment render failed to run: ", "Could not render the extended pause.", "loop_segment"});
}

}  // namespace video::clip
