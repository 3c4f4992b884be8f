#pragma once

// A recording from the page: read, mixed over a stretch of a clip's sound, kept as AAC.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "video/render/joins.hpp"

namespace video::clip {

// The longest recording accepted, in seconds.
inline constexpr double kLongestRecordingSec = 61.0;

struct Recording {
  std::filesystem::path file;  // work_dir/"voice_input.dat", the bytes as sent
  double duration_sec = 0;
};

// Decodes the page's standard Base64 text into work_dir/"voice_input.dat" and probes it
// (any container and codec ffmpeg reads: the web view records AAC in MP4). A recording
// without sound, of 0 s or less, or longer than 61 s is refused.
base::Result<Recording> read_recording(std::string_view base64,
                                       const std::filesystem::path& work_dir);

// The recording as AAC at 128 kbit/s: work_dir/"voice_asset.m4a".
base::Result<std::filesystem::path> convert_voice(const std::filesystem::path& recording,
                                                  const std::filesystem::path& work_dir);

// The filter graph of the mix: both sounds faded in and out over at most 0.05 s, the voice
// cut to `length` and padded, summed without normalising, in the window's own sample rate
// and layout.
std::string voice_mix_graph(double length, const SoundFormat& format);
std::vector<std::string> voice_mix_args(const std::filesystem::path& window,
                                        const std::filesystem::path& voice,
                                        const std::filesystem::path& output, double length,
                                        const SoundFormat& format);

// The window's first `length` seconds with the voice mixed into its sound; its picture,
// when it has one, is copied.
base::Result<void> mux_voice_onto_window(const std::filesystem::path& window,
                                         const std::filesystem::path& voice,
                                         const std::filesystem::path& output, double length);

}  // namespace video::clip
