#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/sidecar.hpp"

namespace video::clip {

// The one H.264 setting of every encode, so segments joined by stream copy agree. Chosen
// by measurement (bench/save_clip.sh): CRF 20 at "veryfast" is indistinguishable from
// the source at normal viewing distance. Each encode takes half the cores the program may
// run on (at least two), fixed once per run: the two long pieces of a pause then fill the
// machine side by side, and on two cores the three pieces do not starve one another.
inline constexpr std::string_view kX264Preset = "veryfast";
inline constexpr std::string_view kX264Crf = "20";
int x264_threads();

// "-c:v libx264 ... -pix_fmt yuv420p"
const std::vector<std::string>& video_encode_args();
// BT.709 limited-range tags.
const std::vector<std::string>& color_tag_args();
// "-r 25 -c:a aac -b:a 128k"
const std::vector<std::string>& rate_and_sound_args();

// Every picture of the clip format is one of 25 per second, each the source frame nearest
// in time: shifted back by half a source frame, the latest frame at or before each tick is
// the nearest one ("-r" alone, or a plain fps filter, shows frames up to two source frames
// old). The seek keeps the frames just before the start (kNearestSeek) so the first tick
// can take one of them; the ticks count from the start itself.
inline constexpr int kClipFps = 25;
inline constexpr std::string_view kNearestSeek = "-noaccurate_seek";
inline constexpr std::string_view kNearestFrames =
    "setpts='PTS-if(gt(FR,0),0.5/(FR*TB),0)',fps=25:round=up:start_time=0";
// The frames of a piece of that length: its picture and its sound both last frames / 25 s,
// so pieces joined end to end never drift apart.
std::int64_t clip_frames(double seconds);

inline constexpr std::string_view kSilentStereo =
    "anullsrc=channel_layout=stereo:sample_rate=44100";
// The source's size rounded down to even numbers (4:2:0 needs them).
inline constexpr std::string_view kEvenSize = "trunc(iw/2)*2:trunc(ih/2)*2";

// Seconds and rates in the shortest decimal text that reads back as the same double.
std::string number_text(double value);

// "scale=W:H" with both rounded down to even when both are given and at least 1.
std::optional<std::string> scale_to(std::optional<std::int64_t> width,
                                    std::optional<std::int64_t> height);

struct SegmentSpec {
  std::filesystem::path source;
  std::optional<double> start;
  std::optional<double> end;  // on the source's timeline, not a length
  std::optional<std::int64_t> frame_limit;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  bool has_sound = true;
  std::filesystem::path output;
  // Picture only: the piece of a stream-copy join, whose sound is encoded once for the
  // whole clip.
  bool video_only = false;
};

std::vector<std::string> encode_segment_args(const SegmentSpec& spec);
std::vector<std::string> loop_segment_args(const std::filesystem::path& source,
                                           const std::filesystem::path& output, double duration,
                                           bool has_sound);

// How one render's failures read; `log_tag` set writes the diagnostic line on failure.
struct RenderTexts {
  std::string_view run_failed_prefix;
  std::string_view failed;
  std::string_view log_tag = {};
};

// Runs ffmpeg to its end (or a stop) and judges it: exit code 0 and a non-empty file at
// `output`. ffmpeg's own output never reaches the returned text, but a full disk it tells
// of is said as such (base::disk_full_text). `feed` writes its input.
base::Result<void> run_ffmpeg(std::vector<std::string> args, const std::filesystem::path& output,
                              const RenderTexts& texts, std::stop_token stop = {},
                              const base::sidecar::Feed& feed = {});

// A clip-format picture repeated from its beginning to exactly `frames` pictures, without
// sound: the repeated part of a lengthened freeze.
std::vector<std::string> loop_picture_args(const std::filesystem::path& source,
                                           const std::filesystem::path& output,
                                           std::int64_t frames);

base::Result<void> encode_segment(const SegmentSpec& spec, std::stop_token stop = {});
base::Result<void> loop_picture(const std::filesystem::path& source,
                                const std::filesystem::path& output, std::int64_t frames,
                                std::stop_token stop = {});
base::Result<void> loop_segment(const std::filesystem::path& source,
                                const std::filesystem::path& output, double duration);

// One piece of a render that can be stopped part-way (its tool killed and reaped).
using Piece = std::function<base::Result<void>(std::stop_token)>;

// The diagnostic line of a failed run: tag, exit, the quoted argument list and stderr.
std::string failure_line(std::string_view tag, std::optional<int> exit_code,
                         const std::vector<std::string>& args, std::string_view stderr_bytes);

}  // namespace video::clip
