#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.hpp"
#include "base/result.hpp"

namespace video::probe {

// What `probe_video` answers about a source.
struct VideoMetadata {
  std::string file_name;
  double duration_sec = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  double fps = 0;
  std::string container;
  std::string codec_name;
  std::optional<std::string> audio_codec;
  bool has_audio = false;
  std::optional<std::int64_t> bit_rate;
  std::optional<std::string> pix_fmt;
  std::uint64_t file_size_bytes = 0;
};

void to_json(nlohmann::ordered_json& out, const VideoMetadata& m);

// ffprobe's rate notation "30000/1001"; 0 for anything that is not one fraction.
double parse_fraction(std::string_view text);

// A decimal floating-point text, the whole of it (sign, exponent, inf and nan allowed).
std::optional<double> parse_decimal(std::string_view text);

// The text under `key` when `object` has one there.
std::optional<std::string> text_at(const nlohmann::json& object, const char* key);

// The record from ffprobe's JSON document (the steps after the run).
base::Result<VideoMetadata> metadata_from_probe(const std::filesystem::path& path,
                                                std::string_view probe_json);

// The open flow's refusal of a file that is no video the program can work with.
inline constexpr const char* kNotVideo = "This file isn't a supported video format.";

// A file whose video stream has no positive duration (a still image, say) is refused
// with kNotVideo.
base::Result<VideoMetadata> probe_video(const std::filesystem::path& path);

// Fails with kNotVideo when ffprobe reads the file (an empty, text, cut-off or image file
// included) and finds no video stream of positive duration in it; a file it cannot reach
// (missing, no tool, no answer in time) passes, for the caller's own texts.
base::Result<void> refuse_if_not_video(const std::filesystem::path& path);

// true/false, or the codes "timed_out" (no answer within the limit) and "check_failed".
base::Result<bool> source_exists(app::CommandContext& ctx, const std::filesystem::path& path,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace video::probe

namespace video::clip {

// Whether the file has an audio stream; every failure reads as "no".
bool has_audio_stream(const std::filesystem::path& path);

base::Result<double> probe_duration_sec(const std::filesystem::path& path);

// How long the first audio stream sounds, from its decoded samples (at most `longest_sec`
// of them are decoded). A recorder's container can claim more than its sound holds (a late
// first sample, another track), and a pause fitted to that length ends in silence.
base::Result<double> probe_sound_sec(const std::filesystem::path& path, double longest_sec);

// When the first video stream's last picture starts, by the stream's own length and rate;
// nothing when the file does not say.
std::optional<double> probe_last_picture_sec(const std::filesystem::path& path);

// The pictures of the file's first video stream, counted from its packets; 0 without one.
base::Result<std::int64_t> count_video_frames(const std::filesystem::path& path);

// The first audio stream's sample rate and channel layout, so silence made for a freeze
// matches the sound around it in a stream-copy join.
struct AudioFormat {
  int sample_rate = 44100;
  std::string channel_layout = "stereo";
};

// nullopt when the file has no audio stream; a failure text when the probe itself fails
// (the save must not go on as if the file were silent).
base::Result<std::optional<AudioFormat>> probe_audio_format(const std::filesystem::path& path);

}  // namespace video::clip
