#include "video/render/clip_render.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "video/render/media_paths.hpp"
#include "video/render/overlays.hpp"
#include "video/render/probe.hpp"
#include "video/render/segments.hpp"

namespace video::clip {

std::filesystem::path held_rings_file(const FrozenSpec& spec) {
  return spec.output.parent_path() / (spec.output.stem().string() + "_rings.rgba");
}

std::vector<std::string> frozen_segment_args(const FrozenSpec& spec) {
  std::vector<std::string> a{"-y", std::string(kNearestSeek),    "-ss", number_text(spec.at),
                             "-i", paths::tool_path(spec.source)};
  if (spec.overlay) {
    const auto input = overlay_input_args(*spec.overlay, spec.fps);
    a.insert(a.end(), input.begin(), input.end());
  }
  if (spec.rings) {
    a.insert(a.end(), {"-f", "rawvideo", "-pixel_format", "rgba", "-video_size",
                       std::to_string(spec.rings->width) + "x" + std::to_string(spec.rings->height),
                       "-i", paths::tool_path(held_rings_file(spec))});
  }
  // The picture nearest the point, kept in the source's own 4:2:0 values (as the moving
  // pieces beside it) and repeated by the loop filter; the rings are laid on it as the
  // moving piece at the point lays them.
  const std::string held_out = spec.poster ? "held" : "v";
  std::string graph = "[0:v]" + std::string(kNearestFrames) + ",trim=end_frame=1," +
                      spec.scale.value_or("scale=" + std::string(kEvenSize)) + ",format=yuv420p";
  if (spec.rings) {
    const std::string rings_input = spec.overlay ? "2:v" : "1:v";
    graph += "[picture];" +
             overlay_in_clip_colour("picture", rings_input, "ringed", "repeat", "rings") +
             ";[ringed]";
  } else {
    graph += ",";
  }
  graph += "loop=loop=-1:size=1,setpts=N/(25*TB)";
  if (spec.overlay) {
    graph += "[still];" + overlay_in_clip_colour("still", "1:v", held_out, "repeat");
  } else {
    graph += "[" + held_out + "]";
  }
  if (spec.poster) {
    graph += ";[held]split[v][shot];[shot]trim=end_frame=1," + std::string(kPosterFilter) + "[p]";
  }
  a.insert(a.end(),
           {"-filter_complex", graph, "-map", "[v]", "-an", "-t", number_text(spec.freeze_sec),
            "-frames:v", std::to_string(spec.frames), "-r", "25"});
  a.insert(a.end(), video_encode_args().begin(), video_encode_args().end());
  a.insert(a.end(), color_tag_args().begin(), color_tag_args().end());
  a.push_back(paths::tool_path(spec.output));
  if (spec.poster) {
    a.insert(a.end(),
             {"-map", "[p]", "-frames:v", "1", "-q:v", "3", paths::tool_path(*spec.poster)});
  }
  return a;
}

base::Result<void> compose_frozen_segment(const FrozenSpec& spec, std::stop_token stop) {
  const RenderTexts texts{"Freeze-frame render failed to run: ",
                          "Could not render the frozen analysis frame."};
  if (spec.rings) {
    if (auto written = write_overlay_picture(*spec.rings, held_rings_file(spec)); !written) {
      return written;
    }
  }
  if (spec.overlay) {
    return run_ffmpeg_with_overlay(frozen_segment_args(spec), spec.output, texts, *spec.overlay,
                                   std::move(stop));
  }
  return run_ffmpeg(frozen_segment_args(spec), spec.output, texts, std::move(stop));
}

base::Result<void> run_side_by_side(const std::vector<Piece>& pieces) {
  std::stop_source stop;
  std::mutex mutex;
  std::optional<base::Error> first_failure;
  {
    std::vector<std::jthread> threads;
    threads.reserve(pieces.size());
    for (const auto& piece : pieces) {
      threads.emplace_back([&, token = stop.get_token()] {
        auto result = piece(token);
        if (result) return;
        {
          std::lock_guard lock(mutex);
          if (!first_failure) first_failure = result.error();
        }
        stop.request_stop();
      });
    }
  }
  if (first_failure) return *first_failure;
  return {};
}

namespace {

// A piece cut from the source: its places among the pictures and among the sound spans
// (a freeze can lay more than one span under its picture), the frames it should have, and
// the frames its sound starts before its picture (shown by the held picture before it).
struct MovingPiece {
  std::size_t picture = 0;
  std::size_t sound = 0;
  std::int64_t frames = 0;
  std::int64_t lead = 0;
};

// The pictures of the clip in order, the sound under them, and the moving pieces in order.
struct Plan {
  std::vector<std::filesystem::path> pictures;
  std::vector<SoundSpan> sound;
  std::vector<MovingPiece> moving;
};

// A source whose picture ends before the range does gives shorter pieces at the end
// (none at all past it): the sound under them is encoded again to the pictures' length,
// so the clip's sound never outlasts its picture. Looks from the last piece back to the
// first whole one; answers the seconds of picture missing.
base::Result<double> fit_sound_to_picture(Plan& plan, const SoundFormat& format,
                                          const std::filesystem::path& sound_track) {
  std::int64_t missing = 0;
  for (auto piece = plan.moving.rbegin(); piece != plan.moving.rend(); ++piece) {
    auto frames = count_video_frames(plan.pictures[piece->picture]);
    if (!frames) return frames.error();
    if (*frames >= piece->frames) break;
    missing += piece->frames - *frames;
    if (*frames == 0) {
      plan.pictures.erase(plan.pictures.begin() + static_cast<std::ptrdiff_t>(piece->picture));
    }
    if (*frames == 0 && piece->lead == 0) {
      plan.sound.erase(plan.sound.begin() + static_cast<std::ptrdiff_t>(piece->sound));
    } else {
      plan.sound[piece->sound].length = static_cast<double>(*frames + piece->lead) / kClipFps;
    }
  }
  if (missing == 0) return 0.0;
  if (plan.pictures.empty()) return base::fail("Could not render this clip.");
  if (auto encoded = encode_sound(plan.sound, format, sound_track); !encoded) {
    return encoded.error();
  }
  return static_cast<double>(missing) / kClipFps;
}

}  // namespace

base::Result<RenderedClip> render_clip(const ClipRenderRequest& r) {
  const auto& w = r.work_dir;
  double s = 0, e = 0;
  if (r.window) {
    s = r.window->start;
    e = r.window->end;
  } else {
    auto duration = probe_duration_sec(r.source);
    if (!duration) return base::fail("Could not read this clip.");
    e = *duration;
  }
  const double length = e - s;
  const double p = std::min(std::max(r.point, s), e);
  const double replaced = r.replaced_freeze_sec.value_or(0);

  // One probe tells whether there is sound and what it is; when it fails the render
  // fails rather than producing a silent clip.
  const SoundSource sound_source = r.sound.value_or(SoundSource{r.source, 0});
  auto sound = probe_audio_format(sound_source.file);
  if (!sound) return sound.error();
  SoundFormat format;
  if (*sound) format = {(*sound)->sample_rate, (*sound)->channel_layout};
  const std::optional<std::filesystem::path> sound_file =
      sound->has_value() ? std::optional(sound_source.file) : std::nullopt;

  const auto& sequence = r.overlay.sequence;
  const auto width = r.overlay.width;
  const auto height = r.overlay.height;
  Plan plan;
  // A moving piece [from, to) of the source: its picture frames, less the first `lead`
  // ones that the held picture before it shows, and the source's sound of the whole of it.
  auto moving = [&](double from, double to, const char* name, std::int64_t lead = 0) {
    const auto frames = clip_frames(to - from);
    plan.moving.push_back({plan.pictures.size(), plan.sound.size(), frames - lead, lead});
    plan.pictures.push_back(w / name);
    plan.sound.push_back(
        {sound_file, from + sound_source.offset, static_cast<double>(frames) / kClipFps});
    const double picture_from = from + static_cast<double>(lead) / kClipFps;
    return SegmentSpec{r.source, picture_from, to,       frames - lead, width,
                       height,   false,        w / name, true};
  };

  // Everything here runs side by side: the pause case's three pieces, the live case's
  // pieces one after another, and the sound of the whole clip, encoded once.
  std::vector<Piece> pieces;
  // The moving picture cut at the point (a tracked render): rendered beside the pause and
  // laid around it, its sound from the source.
  const bool laid_around = r.tracked.has_value();
  const TrackedPiece* at_point = nullptr;
  if (laid_around) {
    const auto& cut = r.tracked->pieces;
    const auto found = std::find_if(cut.begin(), cut.end(),
                                    [&](const TrackedPiece& piece) { return piece.from == p; });
    if (!(r.freeze_sec > 0) || found == cut.end()) {
      return base::fail("Could not render the tracking into this clip.");
    }
    at_point = &*found;
    for (const auto& piece : cut) {
      // The held picture takes the place of the piece's first ones; its sound still starts
      // at the point.
      plan.moving.push_back(
          {plan.pictures.size(), plan.sound.size(), piece.frames - piece.held, piece.held});
      plan.pictures.push_back(piece.file);
      plan.sound.push_back({sound_file, piece.from + sound_source.offset,
                            static_cast<double>(piece.frames) / kClipFps});
    }
    pieces.insert(pieces.end(), r.tracked->renders.begin(), r.tracked->renders.end());
  }
  const bool has_after = p + replaced < e - kShortestPiece;
  const std::int64_t held_over =
      at_point != nullptr ? at_point->held : (has_after && r.hold_over_next_frame ? 1 : 0);
  if (r.freeze_sec > 0) {
    if (!laid_around && p > s + kShortestPiece) {
      pieces.push_back([spec = moving(s, p, "before.mp4")](std::stop_token t) {
        return encode_segment(spec, t);
      });
    }
    const std::int64_t freeze_frames = clip_frames(r.freeze_sec);
    FrozenSpec frozen{
        r.source,
        p,
        laid_around ? scale_to(r.tracked->width, r.tracked->height) : scale_to(width, height),
        sequence,
        r.overlay.fps,
        r.freeze_sec + static_cast<double>(held_over) / kClipFps,
        freeze_frames + held_over,
        w / "frozen_segment.mp4",
        r.poster,
        laid_around ? r.tracked->rings_at_point : std::nullopt};
    // Among the laid pieces the pause goes before the one at the point (each laid piece
    // has one sound span); otherwise it follows what is there.
    const auto laid_before =
        laid_around ? static_cast<std::size_t>(at_point - r.tracked->pieces.data()) : 0;
    const auto picture_at = laid_around ? laid_before : plan.pictures.size();
    const auto sound_at = laid_around ? laid_before : plan.sound.size();
    plan.pictures.insert(plan.pictures.begin() + static_cast<std::ptrdiff_t>(picture_at),
                         frozen.output);
    // Over a freeze the source already holds, the sound there stays (a voice take on it).
    const double held = static_cast<double>(freeze_frames) / kClipFps;
    const double kept_sound = std::min(held, replaced);
    std::vector<SoundSpan> pause_sound;
    if (kept_sound > 0) pause_sound.push_back({sound_file, p + sound_source.offset, kept_sound});
    if (held > kept_sound) pause_sound.push_back({std::nullopt, 0, held - kept_sound});
    plan.sound.insert(plan.sound.begin() + static_cast<std::ptrdiff_t>(sound_at),
                      pause_sound.begin(), pause_sound.end());
    for (auto& piece : plan.moving) {
      if (piece.picture >= picture_at) {
        ++piece.picture;
        piece.sound += pause_sound.size();
      }
    }
    pieces.push_back([frozen](std::stop_token t) { return compose_frozen_segment(frozen, t); });
    if (!laid_around && has_after) {
      pieces.push_back([spec = moving(p + replaced, e, "after.mp4", held_over)](std::stop_token t) {
        return encode_segment(spec, t);
      });
    }
  } else if (sequence) {
    const double eps = std::numeric_limits<double>::epsilon();
    const double t = std::max(static_cast<double>(r.overlay.count) / std::max(r.overlay.fps, eps),
                              kShortestPiece);
    const double b = std::min(p + t, e);
    std::optional<SegmentSpec> before, after;
    if (p > s + kShortestPiece) before = moving(s, p, "before.mp4");
    const auto live_piece = moving(p, b, "live_overlay_segment.mp4");
    const LiveOverlaySpec live{
        r.source, *sequence, live_piece.output,      p,   b - p, r.overlay.fps, width,
        height,   false,     live_piece.frame_limit, true};
    if (b < e - kShortestPiece) after = moving(b, e, "after.mp4");
    pieces.push_back([before, live, after](std::stop_token t) -> base::Result<void> {
      if (before) {
        if (auto d = encode_segment(*before, t); !d) return d;
      }
      if (auto d = compose_live_overlay_segment(live, t); !d) return d;
      if (after) return encode_segment(*after, t);
      return {};
    });
  } else if (r.clip_format_frames) {
    // Already the clip's picture (a tracked render): only the sound is laid under it.
    plan.pictures.push_back(r.source);
    plan.sound.push_back({sound_file, s + sound_source.offset,
                          static_cast<double>(*r.clip_format_frames) / kClipFps});
  } else {
    auto whole = moving(s, e, "continuous.mp4");
    whole.width = whole.height = std::nullopt;
    pieces.push_back([whole](std::stop_token t) { return encode_segment(whole, t); });
  }
  const auto sound_track = w / "sound.m4a";
  pieces.push_back([spans = plan.sound, format, sound_track](std::stop_token t) {
    return encode_sound(spans, format, sound_track, t);
  });
  if (auto done = run_side_by_side(pieces); !done) return done.error();
  const auto missing = fit_sound_to_picture(plan, format, sound_track);
  if (!missing) return missing.error();
  std::error_code ec;
  const bool poster_written =
      r.freeze_sec > 0 && r.poster && std::filesystem::exists(*r.poster, ec);

  const auto result = w / "final.mp4";
  if (auto joined = join_pictures_and_sound(plan.pictures, w / "concat_list.txt", sound_track,
                                            result, "Could not render the drawing into this clip.");
      !joined) {
    return joined.error();
  }
  auto duration = check_rendered_length(result, length + r.freeze_sec - replaced - *missing);
  if (!duration) return duration.error();
  return RenderedClip{result, *duration, p, poster_written};
}

}  // namespace video::clip
