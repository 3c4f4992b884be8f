#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace video::clip {

// One input of the mixed join: a whole file, or the span [start, end) of it.
struct ConcatPiece {
  std::filesystem::path path;
  std::optional<double> start;
  std::optional<double> end;
};

std::vector<std::string> concat_segments_args(const std::vector<std::filesystem::path>& inputs,
                                              const std::filesystem::path& output);
std::vector<std::string> concat_mixed_args(const std::vector<ConcatPiece>& pieces,
                                           const std::filesystem::path& output);

// Joins with the concat filter and re-encodes to the clip format.
base::Result<void> concat_segments_frame_accurate(const std::vector<std::filesystem::path>& inputs,
                                                  const std::filesystem::path& output);
// The same after every piece's timestamps and sound were brought to one form.
base::Result<void> concat_frame_accurate_mixed(const std::vector<ConcatPiece>& pieces,
                                               const std::filesystem::path& output);

// The concat demuxer's list: one "file '...'" line per segment, apostrophes escaped.
std::string concat_list_text(const std::vector<std::filesystem::path>& segments);

// The sound of a joined clip, encoded once over its whole length: spans in order, each a
// stretch of a file (its own timeline) or silence, in one sample rate and layout. Encoding
// every piece's sound apart would put an AAC priming delay into the stream at each join.
struct SoundFormat {
  int sample_rate = 44100;
  std::string channel_layout = "stereo";
};
struct SoundSpan {
  std::optional<std::filesystem::path> file;  // none: silence
  double from = 0;
  double length = 0;
  // The span follows a cut in the sound (footage left out between it and the one before):
  // the two meet through a short fade, so the jump does not click.
  bool after_cut = false;
};

std::vector<std::string> encode_sound_args(const std::vector<SoundSpan>& sound,
                                           const SoundFormat& format,
                                           const std::filesystem::path& output);
// The spans, each exactly as long as given, as one AAC track (".m4a").
base::Result<void> encode_sound(const std::vector<SoundSpan>& sound, const SoundFormat& format,
                                const std::filesystem::path& output, std::stop_token stop = {});

std::vector<std::string> join_pictures_and_sound_args(const std::filesystem::path& list_file,
                                                      const std::filesystem::path& sound,
                                                      const std::filesystem::path& output);
// Joins the pictures (clip-format pieces without sound) by stream copy and lays the sound
// track under them, copied as well; the index goes before the media, so a player starts
// before it has the whole file.
base::Result<void> join_pictures_and_sound(const std::vector<std::filesystem::path>& pictures,
                                           const std::filesystem::path& list_file,
                                           const std::filesystem::path& sound,
                                           const std::filesystem::path& output,
                                           std::string_view failed);

std::vector<std::string> stream_copy_join_args(const std::filesystem::path& list_file,
                                               const std::filesystem::path& output);

// Writes the list into `list_file` and joins the segments by stream copy into `output`;
// `failed` is the caller's sentence for a join that produced nothing.
base::Result<void> stream_copy_join(const std::vector<std::filesystem::path>& segments,
                                    const std::filesystem::path& list_file,
                                    const std::filesystem::path& output, std::string_view failed);

}  // namespace video::clip
