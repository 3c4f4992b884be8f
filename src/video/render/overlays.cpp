/*
 * Turns transparent PNG frames into pictures laid over video. Frames come either as Base64 text,
 * which is decoded to files, or as files already uploaded; both ways end in a sequence of paths
 * with one picture size. When a render runs, the sequence is read back frame by frame, laid on a
 * full-size picture and piped to ffmpeg as raw pixels, so only one decoded picture is held at a
 * time. The argument builders describe that pipe and the filter graph, and must agree with the
 * bytes the feeder writes.
 */
#include "video/render/overlays.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/base64.hpp"
#include "base/file_io.hpp"
#include "base/png_place.hpp"
#include "video/library/clip_store.hpp"
#include "video/render/media_paths.hpp"
#include "video/render/segments.hpp"

namespace video::clip {

namespace {

std::string overlay_failure(std::string_view what, std::string_view why) {
  return "Could not read the " + std::string(what) + " overlay: " + std::string(why);
}

// The frame's header, read for its size and place.
base::Result<base::image_file::PngSize> check_frame(const std::string& png, OverlaySize size,
                                                    std::string_view what) {
  auto header = base::image_file::png_size(png);
  if (!header) return base::fail(overlay_failure(what, header.error().message));
  // Only a frame with an offset is measured against the overlay. On a 1280 by 720 overlay, a 200
  // wide frame at x 1080 just fits, while one at x 1100 would end at 1300 and is refused.
  if (const auto offset = base::image_file::png_offset(png)) {
    if (!size.width || !size.height) {
      return base::fail(overlay_failure(what, "a partial frame without the overlay's size"));
    }
    if (offset->x < 0 || offset->y < 0 || offset->x + header->width > *size.width ||
        offset->y + header->height > *size.height) {
      return base::fail(overlay_failure(what, "a frame lies outside the overlay"));
    }
  }
  return *header;
}

base::Result<void> write_bytes(const std::filesystem::path& file, const char* data,
                               std::size_t size, std::string_view what) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  out.close();
  if (!out) {
    const int error = errno;
    return base::fail("Could not write the " + std::string(what) +
                      " overlay: " + std::strerror(error != 0 ? error : EIO));
  }
  return {};
}

// The frame as it came.
base::Result<base::image_file::PngSize> write_frame(const std::string& png, OverlaySize size,
                                                    const std::filesystem::path& file,
                                                    std::string_view what) {
  // Checked before the file is opened, so a refused frame leaves nothing on disk.
  auto header = check_frame(png, size, what);
  if (!header) return header.error();
  if (auto written = write_bytes(file, png.data(), png.size(), what); !written) {
    return written.error();
  }
  return *header;
}

base::Result<std::string> read_frame(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that did not open leaves the stream failed without end-of-file, so a missing frame
  // becomes an error here and not an empty string.
  if (!in.good() && !in.eof()) return base::fail("a frame could not be read back");
  return bytes;
}

}  // namespace

base::Result<OverlaySequence> write_overlay_frames(std::vector<std::string>& frames_base64,
                                                   OverlaySize size,
                                                   const std::filesystem::path& dir,
                                                   std::string_view prefix, std::string_view what) {
  OverlaySequence sequence{{}, 0, 0, std::string(what)};
  const bool sized = size.width && size.height && *size.width >= 1 && *size.height >= 1;
  if (sized) {
    sequence.width = *size.width;
    sequence.height = *size.height;
  } else {
    // Half a size counts as none, so check_frame refuses partial frames instead of measuring them
    // against a missing or zero side.
    size = {};
  }
  const size_t count = frames_base64.size();
  sequence.files.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // Each earlier turn has pushed one path, so back() exists once i is above 0. An empty first
    // text has nothing to repeat and ends in the error below.
    if (frames_base64[i].empty() && i > 0) {
      sequence.files.push_back(sequence.files.back());
      continue;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%04zu.png", i);
    const auto file = dir / (std::string(prefix) + name);
    auto bytes = base::decode_base64(frames_base64[i]);
    // Swapping with a temporary gives the memory back; clear() may keep the string's capacity.
    std::string().swap(frames_base64[i]);
    if (!bytes || bytes->empty()) {
      return base::fail(
          overlay_failure(what, bytes ? std::string("a frame is empty") : bytes.error().message));
    }
    auto written = write_frame(*bytes, size, file, what);
    if (!written) return written.error();
    // Unsized whole frames are laid at the first one's size, as they come.
    if (sequence.width == 0) {
      sequence.width = written->width;
      sequence.height = written->height;
    }
    sequence.files.push_back(file);
  }
  std::vector<std::string>().swap(frames_base64);
  return sequence;
}

// Follows the size and repeat rules of write_overlay_frames but returns the uploaded files' own
// paths, so they must still exist when feed_overlay reads them. Each file is read here only to
// check its header, and its bytes are dropped before the next.
base::Result<OverlaySequence> uploaded_overlay_frames(const UploadedOverlay& uploaded,
                                                      OverlaySize size, std::string_view what) {
  OverlaySequence sequence{{}, 0, 0, std::string(what)};
  if (size.width && size.height && *size.width >= 1 && *size.height >= 1) {
    sequence.width = *size.width;
    sequence.height = *size.height;
  } else {
    size = {};
  }
  sequence.files.reserve(uploaded.frames.size());
  for (size_t i = 0; i < uploaded.frames.size(); ++i) {
    const auto& name = uploaded.frames[i];
    if (name.empty() && i > 0) {
      sequence.files.push_back(sequence.files.back());
      continue;
    }
    if (name.empty()) return base::fail(overlay_failure(what, "a frame is empty"));
    const auto file = uploaded.taken ? uploaded.taken->frame_file(name) : std::nullopt;
    if (!file) {
      return base::fail(overlay_failure(what, "frame " + name + " was not uploaded"));
    }
    auto png = read_frame(*file);
    if (!png) return base::fail(overlay_failure(what, png.error().message));
    if (png->empty()) return base::fail(overlay_failure(what, "a frame is empty"));
    auto header = check_frame(*png, size, what);
    if (!header) return header.error();
    if (sequence.width == 0) {
      sequence.width = header->width;
      sequence.height = header->height;
    }
    sequence.files.push_back(*file);
  }
  return sequence;
}

// Raw video carries no header, so size, pixel format and rate have to stand before -i and match
// what feed_overlay writes: width times height times 4 bytes a picture, or 3,686,400 for 1280 by
// 720.
std::vector<std::string> overlay_input_args(const OverlaySequence& overlay, double fps) {
  return {"-f",
          "rawvideo",
          "-pixel_format",
          "rgba",
          "-video_size",
          std::to_string(overlay.width) + "x" + std::to_string(overlay.height),
          "-framerate",
          number_text(fps),
          "-i",
          "pipe:0"};
}

base::Result<void> feed_overlay(const OverlaySequence& overlay, base::Fd out) {
  auto picture = base::image_file::PlacedPicture::make(overlay.width, overlay.height);
  if (!picture) return base::fail(overlay_failure(overlay.what, picture.error().message));
  const std::filesystem::path* laid = nullptr;
  for (const auto& file : overlay.files) {
    // The picture still holds the last frame laid, so a repeated path is neither read nor decoded
    // again. The pointer stays valid because overlay.files does not change during the loop.
    if (laid == nullptr || *laid != file) {
      auto png = read_frame(file);
      if (!png) return base::fail(overlay_failure(overlay.what, png.error().message));
      if (auto placed = picture->lay(*png); !placed) {
        return base::fail(overlay_failure(overlay.what, placed.error().message));
      }
      laid = &file;
    }
    const auto& pixels = picture->pixels();
    const auto* bytes = reinterpret_cast<const char*>(pixels.data());
    // A failed write: the reader has gone, and the rest is not wanted.
    if (base::write_all(out.get(), bytes, pixels.size()) != 0) return {};
  }
  return {};
}

base::Result<void> write_overlay_picture(const OverlaySequence& overlay,
                                         const std::filesystem::path& file) {
  auto picture = base::image_file::PlacedPicture::make(overlay.width, overlay.height);
  if (!picture) return base::fail(overlay_failure(overlay.what, picture.error().message));
  if (overlay.files.empty()) return base::fail(overlay_failure(overlay.what, "a frame is empty"));
  auto png = read_frame(overlay.files.front());
  if (!png) return base::fail(overlay_failure(overlay.what, png.error().message));
  if (auto placed = picture->lay(*png); !placed) {
    return base::fail(overlay_failure(overlay.what, placed.error().message));
  }
  const auto& pixels = picture->pixels();
  return write_bytes(file, reinterpret_cast<const char*>(pixels.data()), pixels.size(),
                     overlay.what);
}

base::Result<void> run_ffmpeg_with_overlay(std::vector<std::string> args,
                                           const std::filesystem::path& output,
                                           const RenderTexts& texts, const OverlaySequence& overlay,
                                           std::stop_token stop) {
  std::optional<base::Error> unfed;
  auto ran = run_ffmpeg(std::move(args), output, texts, std::move(stop), [&](base::Fd in) {
    if (auto fed = feed_overlay(overlay, std::move(in)); !fed) unfed = fed.error();
  });
  // The feeding error goes ahead of ffmpeg's own result, which may be a mere consequence of the
  // input being cut short.
  if (unfed) return *unfed;
  return ran;
}

// Builds two chained steps. The first turns the overlay into yuva420p, which keeps the alpha that
// blending needs, under the converted name; the second lays it on the background at 0,0.
// eof_action decides what is shown once the overlay's frames run out.
std::string overlay_in_clip_colour(std::string_view background, std::string_view overlay,
                                   std::string_view out, std::string_view eof_action,
                                   std::string_view converted_name) {
  const std::string converted = "[" + std::string(converted_name) + "]";
  return "[" + std::string(overlay) +
         "]format=rgba,scale=out_color_matrix=bt709:out_range=tv,format=yuva420p" + converted +
         ";[" + std::string(background) + "]" + converted +
         "overlay=x=0:y=0:eof_action=" + std::string(eof_action) +
         ":format=yuv420,format=yuv420p[" + std::string(out) + "]";
}

// Input 0 is the clip, 1 the overlay pipe and 2, when added, the silence; the graph's labels and
// the maps below rely on this order. -ss stands before the clip's -i, so it seeks that input alone
// and leaves the overlay's frames where they are.
std::vector<std::string> live_overlay_args(const LiveOverlaySpec& spec) {
  const std::string background =
      "[0:v]" + std::string(kNearestFrames) + "," +
      scale_to(spec.width, spec.height).value_or("scale=" + std::string(kEvenSize)) +
      ",format=yuv420p[bg]";
  std::string graph = background + ";";
  std::string overlay = "1:v";
  // A lead of -0.4 gives setpts=PTS-0.4/TB: the overlay frame at 0.4 s moves to 0, where the piece
  // starts, and the earlier ones fall before it.
  if (spec.overlay_lead != 0) {
    // Shifted in the graph: an input offset below zero moves the frames by one more.
    graph += "[1:v]setpts=PTS-" + number_text(-spec.overlay_lead) + "/TB[shifted];";
    overlay = "shifted";
  }
  // With pass, the clip plays on bare after the last overlay frame.
  graph += overlay_in_clip_colour("bg", overlay, "v", "pass");
  std::vector<std::string> a{"-y", std::string(kNearestSeek),    "-ss", number_text(spec.start),
                             "-i", paths::tool_path(spec.source)};
  const auto input = overlay_input_args(spec.overlay, spec.fps);
  a.insert(a.end(), input.begin(), input.end());
  const bool silent_input = !spec.has_sound && !spec.video_only;
  if (silent_input) a.insert(a.end(), {"-f", "lavfi", "-i", std::string(kSilentStereo)});
  a.insert(a.end(), {"-filter_complex", graph, "-map", "[v]"});
  if (spec.video_only) {
    a.push_back("-an");
  } else {
    // The question mark lets the render go on if the clip turns out to have no sound stream after
    // all.
    a.insert(a.end(), {"-map", spec.has_sound ? "0:a:0?" : "2:a"});
  }
  a.insert(a.end(), {"-t", number_text(spec.duration)});
  if (spec.frame_limit) a.insert(a.end(), {"-frames:v", std::to_string(*spec.frame_limit)});
  a.insert(a.end(), {"-r", "25"});
  a.insert(a.end(), video_encode_args().begin(), video_encode_args().end());
  if (!spec.video_only) a.insert(a.end(), {"-c:a", "aac", "-b:a", "128k", "-shortest"});
  a.insert(a.end(), color_tag_args().begin(), color_tag_args().end());
  a.push_back(paths::tool_path(spec.output));
  return a;
}

base::Result<void> compose_live_overlay_segment(const LiveOverlaySpec& spec, std::stop_token stop) {
  return run_ffmpeg_with_overlay(live_overlay_args(spec), spec.output,
                                 {"Segment render failed to run: ", "Could not render this clip."},
                                 spec.overlay, std::move(stop));
}

}  // namespace video::clip
