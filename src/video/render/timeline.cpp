/*
 * Gathers the picture pieces of an edited clip in three lists kept in step (files, sound
 * stretches, encoders) and turns them into one video. Pieces are added in playing order, because
 * the join and the sound track both follow that order. Adding encodes nothing: render runs the
 * encoders and one sound encode together, then joins what they wrote. Between the two, the sound
 * from a mark on can be swapped. resound_clip uses no timeline: it builds a new sound track and
 * copies the picture.
 */
#include "video/render/timeline.hpp"

#include <cmath>

#include "video/render/media_paths.hpp"
#include "video/render/probe.hpp"
#include "video/render/segments.hpp"
#include "video/render/tracking_bake.hpp"

namespace video::clip {

double snap_to_frame(double seconds) {
  return static_cast<double>(std::llround(seconds * kClipFps)) / kClipFps;
}

base::Result<ClipSound> clip_sound(const std::filesystem::path& file) {
  auto sound = probe_audio_format(file);
  if (!sound) return sound.error();
  // The probe worked but found no sound, which is not a failure: the file stays unset and the
  // format is the default one.
  if (!*sound) return ClipSound{};
  return ClipSound{file, SoundFormat{(*sound)->sample_rate, (*sound)->channel_layout}};
}

Timeline::Timeline(std::filesystem::path work_dir, SoundFormat format)
    : work_dir_(std::move(work_dir)), format_(std::move(format)) {}

void Timeline::add_range(const std::filesystem::path& file, double from, double to,
                         const std::optional<std::filesystem::path>& sound, std::string_view name) {
  const auto frames = clip_frames(to - from);
  SegmentSpec spec{file, from, to, frames, std::nullopt, std::nullopt, false, work_dir_ / name,
                   true};
  // The encoder runs in render, after this call has returned, so it holds its own copy of spec.
  add_piece(spec.output, frames, SoundSpan{sound, from},
            [spec](std::stop_token stop) { return encode_segment(spec, stop); });
}

void Timeline::add_piece(std::filesystem::path file, std::int64_t frames, SoundSpan sound,
                         Piece make) {
  // A length set by the caller is overwritten, which keeps sound and picture equally long: 51
  // frames give 51 / 25 = 2.04 s.
  sound.length = static_cast<double>(frames) / kClipFps;
  pictures_.push_back(std::move(file));
  sound_.push_back(std::move(sound));
  pieces_.push_back(std::move(make));
  frames_ += frames;
}

void Timeline::cut_before_last() {
  // Marks the newest span, so call it before adding another piece; an empty timeline is left
  // alone.
  if (!sound_.empty()) sound_.back().after_cut = true;
}

std::vector<SoundSpan> Timeline::sound_from(std::size_t mark) const {
  return {sound_.begin() + static_cast<std::ptrdiff_t>(mark), sound_.end()};
}

void Timeline::replace_sound_from(std::size_t mark, std::vector<SoundSpan> spans) {
  // frames_ stays as it was, so the new spans must fill the removed length. Their number may
  // differ, after which mark() no longer equals the count of pictures.
  sound_.resize(mark);
  sound_.insert(sound_.end(), spans.begin(), spans.end());
}

base::Result<void> Timeline::render(const std::filesystem::path& output,
                                    std::string_view join_failed) const {
  const std::string stem = output.stem().string();
  const auto sound_track = work_dir_ / (stem + "_sound.m4a");
  // The sound encode joins a copy of the list, so render leaves the timeline unchanged.
  auto pieces = pieces_;
  pieces.push_back([spans = sound_, format = format_, sound_track](std::stop_token stop) {
    return encode_sound(spans, format, sound_track, stop);
  });
  if (auto done = run_side_by_side(pieces); !done) return done;
  return join_pictures_and_sound(pictures_, work_dir_ / (stem + "_list.txt"), sound_track, output,
                                 join_failed);
}

base::Result<RenderedVideo> resound_clip(const std::filesystem::path& clip, double clip_sec,
                                         double at, std::vector<SoundSpan> middle,
                                         const std::filesystem::path& output,
                                         std::string_view failed) {
  auto sound = clip_sound(clip);
  if (!sound) return sound.error();
  // With at = 10, a middle of 3 s and 2 s and a clip of 20 s, after becomes 15: the clip's own
  // sound fills 0 to 10 and the 5 s from 15 on.
  double after = at;
  for (const auto& span : middle) after += span.length;
  std::vector<SoundSpan> spans;
  if (at > 0) spans.push_back({sound->file, 0, at});
  spans.insert(spans.end(), middle.begin(), middle.end());
  if (clip_sec > after) spans.push_back({sound->file, after, clip_sec - after});

  const auto track = output.parent_path() / (output.stem().string() + "_sound.m4a");
  if (auto encoded = encode_sound(spans, sound->format, track); !encoded) return encoded.error();
  // The maps take the picture from the clip and the sound from the new track, so the clip's old
  // sound is dropped.
  if (auto muxed = run_ffmpeg(
          {"-y", "-i", paths::tool_path(clip), "-i", paths::tool_path(track), "-map", "0:v:0",
           "-map", "1:a:0", "-c", "copy", "-movflags", "+faststart", paths::tool_path(output)},
          output, {"Render failed to run: ", failed});
      !muxed) {
    return muxed.error();
  }
  auto length = check_rendered_length(output, clip_sec);
  if (!length) return length.error();
  return RenderedVideo{output, *length};
}

}  // namespace video::clip
