/*
 * Builds a clip with a drawing on it by running ffmpeg on short pieces and joining them into one
 * file. The bake settles the range and pause point, probes the sound and writes the overlay
 * frames, then takes one of three routes: a held still, an overlay on moving footage, or the plain
 * range. Each route fills the same ordered list of piece files, which is joined by stream copy, so
 * the pieces must agree in their stream formats. Only the held-still route runs its pieces in
 * parallel. File names in the work directory are fixed, so bakes running at the same time need
 * separate directories.
 */
#include "video/render/drawing_bake.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "video/render/joins.hpp"
#include "video/render/media_paths.hpp"
#include "video/render/overlays.hpp"
#include "video/render/probe.hpp"
#include "video/render/segments.hpp"

namespace video::clip {

std::vector<std::string> extract_frame_args(const std::filesystem::path& source, double at,
                                            std::optional<std::string> scale,
                                            const std::filesystem::path& output) {
  // -ss stands before -i, so ffmpeg seeks in the input instead of decoding everything up to the
  // moment; -frames:v 1 then ends the run after one picture.
  std::vector<std::string> a{"-y", "-ss", number_text(at), "-i", paths::tool_path(source)};
  if (scale) a.insert(a.end(), {"-vf", *scale});
  a.insert(a.end(), {"-frames:v", "1", paths::tool_path(output)});
  return a;
}

std::vector<std::string> frozen_segment_args(const std::filesystem::path& still,
                                             std::optional<std::filesystem::path> pattern,
                                             double fps, const Silence& silence, double freeze_sec,
                                             const std::filesystem::path& output) {
  // The still is decoded and converted once, then repeated by the loop filter: decoding a
  // full-size picture for every frame of the pause costs more than encoding it.
  std::vector<std::string> a{"-y", "-i", paths::tool_path(still)};
  // The pattern, when present, is input 1 and pushes the silence to input 2, which is why the
  // sound is mapped from 2:a or 1:a below. Another input added before the silence would shift
  // these numbers.
  if (pattern) {
    a.insert(a.end(), {"-framerate", number_text(fps), "-i", paths::tool_path(*pattern)});
  }
  a.insert(a.end(), {"-f", "lavfi", "-i",
                     "anullsrc=channel_layout=" + silence.channel_layout +
                         ":sample_rate=" + std::to_string(silence.sample_rate)});
  // Range and matrix are named because an RGB still carries no YUV choice of its own, and ffmpeg's
  // default matrix could shift the colours. The loop filter then repeats the one frame without
  // end.
  const std::string held_still = "[0:v]scale=" + std::string(kEvenSize) +
                                 ":out_range=tv:out_color_matrix=bt709,format=yuv420p,"
                                 "loop=loop=-1:size=1";
  // Both the looped still and anullsrc are endless, so -t is what ends this output.
  a.insert(
      a.end(),
      {"-filter_complex",
       pattern ? held_still + "[bg];[bg][1:v]overlay=0:0:format=auto,format=yuv420p[v]"
               : held_still + "[v]",
       "-map", "[v]", "-map", pattern ? "2:a" : "1:a", "-t", number_text(freeze_sec), "-r", "25"});
  a.insert(a.end(), video_encode_args().begin(), video_encode_args().end());
  a.insert(a.end(), color_tag_args().begin(), color_tag_args().end());
  a.insert(a.end(), {"-c:a", "aac", "-b:a", "128k", "-shortest", paths::tool_path(output)});
  return a;
}

base::Result<void> extract_frame(const std::filesystem::path& source, double at,
                                 std::optional<std::string> scale,
                                 const std::filesystem::path& output, std::stop_token stop) {
  return run_ffmpeg(extract_frame_args(source, at, std::move(scale), output), output,
                    {"Frame extraction failed to run: ", "Could not capture the freeze frame."},
                    std::move(stop));
}

base::Result<void> compose_frozen_segment(const std::filesystem::path& still,
                                          std::optional<std::filesystem::path> pattern, double fps,
                                          const Silence& silence, double freeze_sec,
                                          const std::filesystem::path& output,
                                          std::stop_token stop) {
  return run_ffmpeg(
      frozen_segment_args(still, std::move(pattern), fps, silence, freeze_sec, output), output,
      {"Freeze-frame render failed to run: ", "Could not render the frozen analysis frame."},
      std::move(stop));
}

// Blocks until each piece has returned. An empty list succeeds at once.
base::Result<void> run_side_by_side(const std::vector<Piece>& pieces) {
  std::stop_source stop;
  std::mutex mutex;
  std::optional<base::Error> first_failure;
  {
    std::vector<std::jthread> threads;
    threads.reserve(pieces.size());
    for (const auto& piece : pieces) {
      // The token comes from the shared stop source, not from the jthread's own, so one failing
      // piece can reach all the others.
      threads.emplace_back([&, token = stop.get_token()] {
        auto result = piece(token);
        if (result) return;
        {
          // The error is stored before the stop is requested. Pieces that then fail because they
          // were stopped find the slot taken, so the caller gets the original cause.
          std::lock_guard lock(mutex);
          if (!first_failure) first_failure = result.error();
        }
        stop.request_stop();
      });
    }
  }
  // The jthreads joined when the block above closed, so this read needs no lock.
  if (first_failure) return *first_failure;
  return {};
}

base::Result<DrawingBakeResult> bake_drawing_overlay(const DrawingBakeRequest& r) {
  const auto& w = r.work_dir;
  double s = 0, e = 0;
  if (r.window) {
    s = r.window->start;
    e = r.window->end;
  } else {
    // Without a window the clip runs from 0 to the probed end of the source.
    auto duration = probe_duration_sec(r.source);
    if (!duration) return base::fail("Could not read this clip.");
    e = *duration;
  }
  const double length = e - s;
  // A point outside the clip moves to its nearer edge: with a window of 10 to 20, a point of 25
  // becomes 20.
  const double p = std::min(std::max(r.point, s), e);
  const double replaced = r.replaced_freeze_sec.value_or(0);

  // One probe tells whether there is sound and what it is; when it fails the render
  // fails rather than producing a silent clip.
  auto sound = probe_audio_format(r.source);
  if (!sound) return sound.error();
  const bool has_sound = sound->has_value();
  Silence silence;
  // When the source has no sound, the default rate and layout of Silence stay in place.
  if (*sound) silence = {(*sound)->sample_rate, (*sound)->channel_layout};

  const auto n = r.overlay.frames_base64.size();
  if (auto written = write_overlay_frames(r.overlay.frames_base64, w, "overlay_frame_", "drawing");
      !written) {
    return written.error();
  }
  std::optional<std::filesystem::path> pattern;
  // An empty pattern means no drawing: a pause then shows the bare still, and without a pause the
  // plain range is encoded.
  if (n > 0) pattern = overlay_pattern(w, "overlay_frame_");
  const auto width = r.overlay.width;
  const auto height = r.overlay.height;
  auto segment = [&](double from, double to, const std::filesystem::path& out) {
    return SegmentSpec{r.source, from, to, std::nullopt, width, height, has_sound, out};
  };

  std::vector<std::filesystem::path> order;
  if (r.freeze_sec > 0) {
    std::vector<Piece> pieces;
    // A stretch no longer than kShortestPiece is left out instead of being encoded as a piece of
    // its own, here and for the footage after the pause.
    if (p > s + kShortestPiece) {
      order.push_back(w / "before.mp4");
      pieces.push_back([spec = segment(s, p, order.back())](std::stop_token t) {
        return encode_segment(spec, t);
      });
    }
    order.push_back(w / "frozen_segment.mp4");
    // The output path is copied, because a later push_back may reallocate the list and leave a
    // reference dangling. The locals captured by reference stay alive, since run_side_by_side
    // joins its threads before it returns.
    pieces.push_back([&, out = order.back()](std::stop_token t) -> base::Result<void> {
      const auto still = w / "frozen.png";
      // Extraction and composing share one piece because the second reads the PNG the first
      // writes. The still is requested at the overlay's size, as the frames are laid at 0:0
      // without scaling.
      if (auto got = extract_frame(r.source, p, scale_to(width, height), still, t); !got)
        return got;
      return compose_frozen_segment(still, pattern, r.overlay.fps, silence, r.freeze_sec, out, t);
    });
    // The footage resumes behind any freeze the source already holds. With a window of 10 to 20, a
    // pause at 14 and 2 seconds replaced, this piece covers 16 to 20.
    if (p + replaced < e - kShortestPiece) {
      order.push_back(w / "after.mp4");
      pieces.push_back([spec = segment(p + replaced, e, order.back())](std::stop_token t) {
        return encode_segment(spec, t);
      });
    }
    if (auto done = run_side_by_side(pieces); !done) return done.error();
  } else if (pattern) {
    const double eps = std::numeric_limits<double>::epsilon();
    // The drawing plays for its frame count over its rate, so 50 frames at 25 fps last 2 seconds.
    // The epsilon avoids a division by zero; a rate of 0 gives a huge length, which the next line
    // cuts to the clip's end.
    const double t =
        std::max(static_cast<double>(n) / std::max(r.overlay.fps, eps), kShortestPiece);
    const double b = std::min(p + t, e);
    if (p > s + kShortestPiece) {
      order.push_back(w / "before.mp4");
      if (auto d = encode_segment(segment(s, p, order.back())); !d) return d.error();
    }
    order.push_back(w / "live_overlay_segment.mp4");
    if (auto d = compose_live_overlay_segment(
            {r.source, *pattern, order.back(), p, b - p, r.overlay.fps, width, height, has_sound});
        !d) {
      return d.error();
    }
    if (b < e - kShortestPiece) {
      order.push_back(w / "after.mp4");
      if (auto d = encode_segment(segment(b, e, order.back())); !d) return d.error();
    }
  } else {
    // Even a single piece goes through the join below, so the result has the same name on each
    // route.
    order.push_back(w / "continuous.mp4");
    SegmentSpec whole{r.source,     s,         e,           std::nullopt, std::nullopt,
                      std::nullopt, has_sound, order.back()};
    if (auto d = encode_segment(whole); !d) return d.error();
  }

  const auto result = w / "final.mp4";
  // The list is in playback order, whichever parallel piece finished first.
  if (auto joined = stream_copy_join(order, w / "concat_list.txt", result,
                                     "Could not render the drawing into this clip.");
      !joined) {
    return joined.error();
  }
  // For the pause example above, with a freeze of 3 seconds, the pieces add up to 4 + 3 + 4 = 11,
  // which equals 10 + 3 - 2.
  auto duration = check_rendered_length(result, length + r.freeze_sec - replaced);
  if (!duration) return duration.error();
  return DrawingBakeResult{result, *duration, p};
}

}  // namespace video::clip
