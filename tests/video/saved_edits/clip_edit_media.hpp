#pragma once

// Clip-format videos and sound measures for the tests of the saved-clip edits.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "composition/command_table.hpp"
#include "support/fake_app.hpp"
#include "video/render_media.hpp"

namespace clip_edit_media {

namespace fs = std::filesystem;
using render_media::base64;
using render_media::ffmpeg;
using render_media::run_tool;

struct ClipVideo {
  int seconds = 8;
  std::string size = "320x240";
  bool with_sound = true;
  // A 1 kHz beep of 0.2 s at this time, over a quiet 440 Hz tone; none: the tone alone.
  double beep_at = -1;
};

// A moving 25 fps test pattern with 48 kHz stereo sound, encoded as the clips are.
inline fs::path make_clip_video(const fs::path& dir, const std::string& name,
                                const ClipVideo& c = {}) {
  const auto out = dir / name;
  const std::string d = std::to_string(c.seconds);
  std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc2=s=" + c.size + ":r=25:d=" + d};
  if (c.with_sound) {
    const std::string beep = c.beep_at < 0
                                 ? "0"
                                 : "between(t\\," + std::to_string(c.beep_at) + "\\," +
                                       std::to_string(c.beep_at + 0.2) + ")*0.7*sin(2*PI*1000*t)";
    args.insert(args.end(), {"-f", "lavfi", "-i",
                             "aevalsrc=0.1*sin(2*PI*440*t)+" + beep + ":s=48000:c=stereo:d=" + d});
  }
  args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  if (c.with_sound) args.insert(args.end(), {"-c:a", "aac", "-shortest"});
  args.push_back(out.string());
  ffmpeg(args);
  return out;
}

// A voice recording as the web view's recorder makes it ("audio/mp4": fragmented MP4 with
// AAC, 44.1 kHz mono), a 1 kHz tone of the length given well above the clips' own tone.
inline fs::path make_recording(const fs::path& dir, const std::string& name, double seconds) {
  const auto out = dir / name;
  ffmpeg({"-f", "lavfi", "-i",
          "sine=frequency=1000:sample_rate=44100:duration=" + std::to_string(seconds), "-af",
          "volume=4", "-ac", "1", "-c:a", "aac", "-b:a", "128k", "-brand", "mp42", "-movflags",
          "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "1000000",
          out.string()});
  return out;
}

// Decoded pictures of the whole file.
inline std::int64_t picture_frames(const fs::path& file) {
  auto o = run_tool("ffprobe",
                    {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                     "stream=nb_read_frames", "-of", "csv=p=0", file.string()});
  return std::stoll(o.out);
}

inline double probe_seconds(const fs::path& file) {
  auto o = run_tool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                file.string()});
  return std::stod(o.out);
}

inline double stream_seconds(const fs::path& file, const std::string& stream) {
  return std::stod(render_media::stream_value(file, stream, "duration"));
}

// The RMS level of each whole second of the file's sound (mono mix), as a fraction of
// full scale.
inline std::vector<double> rms_per_second(const fs::path& file) {
  const auto o = run_tool("ffmpeg", {"-v", "error", "-i", file.string(), "-vn", "-ac", "1", "-ar",
                                     "48000", "-f", "s16le", "-acodec", "pcm_s16le", "-"});
  std::vector<double> levels;
  const size_t per_second = 48000 * 2;
  for (size_t at = 0; at + per_second <= o.out.size(); at += per_second) {
    double sum = 0;
    for (size_t i = at; i < at + per_second; i += 2) {
      const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(o.out[i]) |
                                               (static_cast<unsigned char>(o.out[i + 1]) << 8));
      sum += static_cast<double>(v) * v;
    }
    levels.push_back(std::sqrt(sum / (per_second / 2)) / 32768.0);
  }
  return levels;
}

inline std::string recording_base64(const fs::path& dir, const std::string& name, double seconds) {
  return base64(render_media::read_bytes(make_recording(dir, name, seconds)));
}

// The same tone as a recording whose first sample comes `late_sec` after its container's
// start (MP4 with AAC or WebM with Opus, by the name's ending): the container claims
// `seconds + late_sec`, its sound lasts `seconds`.
inline fs::path make_late_recording(const fs::path& dir, const std::string& name, double seconds,
                                    double late_sec) {
  const auto out = dir / name;
  const bool webm = out.extension() == ".webm";
  ffmpeg({"-f", "lavfi", "-i",
          "sine=frequency=1000:sample_rate=48000:duration=" + std::to_string(seconds), "-af",
          "volume=4", "-ac", "1", "-c:a", webm ? "libopus" : "aac", "-output_ts_offset",
          std::to_string(late_sec), out.string()});
  return out;
}

// A clip saved through the command from a generated source: [start, end) of it with the
// pause point and freeze given. Answers the clip directory.
struct SavedClipSpec {
  ClipVideo source;
  double start = 0, end = 0, pause = 0, freeze = 0;
};
inline fs::path save_clip(testing_support::TestShell& shell, const app::CommandTable& table,
                          const SavedClipSpec& spec) {
  const auto source = make_clip_video(shell.dir.path(), "source.mp4", spec.source);
  const auto answer = shell.call(table, "save_clip",
                                 {{"source", source.string()},
                                  {"sourceDisplayName", "match.mp4"},
                                  {"clipName", "Clip 1"},
                                  {"startSec", spec.start},
                                  {"endSec", spec.end},
                                  {"pausePointSec", spec.pause},
                                  {"createdAt", "2026-05-01T10:00:00.000Z"},
                                  {"locationType", "workspace"},
                                  {"locationId", nullptr},
                                  {"freezeDurationSec", spec.freeze}});
  EXPECT_TRUE(answer.resolved) << answer.value.dump();
  if (!answer.resolved) return {};
  return fs::path(answer.value["filePath"].get<std::string>()).parent_path();
}

// Every entry of a directory tree with its bytes, to see that nothing changed.
inline std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    files[fs::relative(e.path(), dir).string()] =
        e.is_regular_file() ? render_media::read_bytes(e.path()) : "<dir>";
  }
  return files;
}

inline nlohmann::json meta_of(const fs::path& clip_dir) {
  return nlohmann::json::parse(render_media::read_bytes(clip_dir / "meta.json"));
}

}  // namespace clip_edit_media
