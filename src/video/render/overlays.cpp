#include "video/render/overlays.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/base64.hpp"
#include "base/png_place.hpp"
#include "video/library/clip_store.hpp"
#include "video/render/media_paths.hpp"
#include "video/render/segments.hpp"

namespace video::clip {

namespace {

// The picture of the frame before under the next name: a link, or a copy where the work
// directory's file system has none.
base::Result<void> repeat_frame(const std::filesystem::path& previous,
                                const std::filesystem::path& file, std::string_view what) {
  std::error_code ec;
  std::filesystem::create_hard_link(previous, file, ec);
  if (ec) {
    ec.clear();
    std::filesystem::copy_file(previous, file, std::filesystem::copy_options::overwrite_existing,
                               ec);
  }
  if (ec)
    return base::fail("Could not write the " + std::string(what) +
                      " overlay: " + system_error_text(ec));
  return {};
}

// The frame's PNG as the file: as it came, or laid at its offset on the full frame.
base::Result<void> write_frame(const std::string& png, OverlaySize size,
                               const std::filesystem::path& file, std::string_view what) {
  if (const auto offset = base::image_file::png_offset(png)) {
    if (!size.width || !size.height) {
      return base::fail("Could not read the " + std::string(what) +
                        " overlay: a partial frame without the overlay's size");
    }
    auto placed = base::image_file::write_placed_png(png, *offset, *size.width, *size.height, file);
    if (!placed) {
      return base::fail("Could not read the " + std::string(what) +
                        " overlay: " + placed.error().message);
    }
    return {};
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  out.close();
  if (!out) {
    const int error = errno;
    return base::fail("Could not write the " + std::string(what) +
                      " overlay: " + std::strerror(error != 0 ? error : EIO));
  }
  return {};
}

}  // namespace

base::Result<void> write_overlay_frames(std::vector<std::string>& frames_base64, OverlaySize size,
                                        const std::filesystem::path& dir, std::string_view prefix,
                                        std::string_view what) {
  const size_t count = frames_base64.size();
  std::filesystem::path previous;
  for (size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%04zu.png", i);
    const auto file = dir / (std::string(prefix) + name);
    if (frames_base64[i].empty() && i > 0) {
      if (auto repeated = repeat_frame(previous, file, what); !repeated) return repeated;
      continue;
    }
    auto bytes = base::decode_base64(frames_base64[i]);
    std::string().swap(frames_base64[i]);
    if (!bytes || bytes->empty()) {
      return base::fail("Could not read the " + std::string(what) + " overlay: " +
                        (bytes ? std::string("a frame is empty") : bytes.error().message));
    }
    if (auto written = write_frame(*bytes, size, file, what); !written) return written;
    previous = file;
  }
  std::vector<std::string>().swap(frames_base64);
  return {};
}

std::string overlay_in_clip_colour(std::string_view background, std::string_view overlay,
                                   std::string_view out, std::string_view eof_action) {
  const std::string converted = "[ovl]";
  return "[" + std::string(overlay) +
         "]format=rgba,scale=out_color_matrix=bt709:out_range=tv,format=yuva420p" + converted +
         ";[" + std::string(background) + "]" + converted +
         "overlay=x=0:y=0:eof_action=" + std::string(eof_action) +
         ":format=yuv420,format=yuv420p[" + std::string(out) + "]";
}

std::filesystem::path overlay_pattern(const std::filesystem::path& dir, std::string_view prefix) {
  return dir / (std::string(prefix) + "%04d.png");
}

std::vector<std::string> live_overlay_args(const LiveOverlaySpec& spec) {
  const std::string background =
      "[0:v]" + std::string(kNearestFrames) + "," +
      scale_to(spec.width, spec.height).value_or("scale=" + std::string(kEvenSize)) +
      ",format=yuv420p[bg]";
  const std::string graph = background + ";" + overlay_in_clip_colour("bg", "1:v", "v", "pass");
  std::vector<std::string> a{"-y",         std::string(kNearestSeek),
                             "-ss",        number_text(spec.start),
                             "-i",         paths::tool_path(spec.source),
                             "-framerate", number_text(spec.fps),
                             "-i",         paths::tool_path(spec.overlay_pattern)};
  const bool silent_input = !spec.has_sound && !spec.video_only;
  if (silent_input) a.insert(a.end(), {"-f", "lavfi", "-i", std::string(kSilentStereo)});
  a.insert(a.end(), {"-filter_complex", graph, "-map", "[v]"});
  if (spec.video_only) {
    a.push_back("-an");
  } else {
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
  return run_ffmpeg(live_overlay_args(spec), spec.output,
                    {"Segment render failed to run: ", "Could not render this clip."},
                    std::move(stop));
}

}  // namespace video::clip
