#include "video/render/overlays.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/base64.hpp"
#include "video/render/media_paths.hpp"
#include "video/render/segments.hpp"

namespace video::clip {

base::Result<void> write_overlay_frames(std::span<const std::string> frames_base64,
                                        const std::filesystem::path& dir, std::string_view prefix,
                                        std::string_view what) {
  for (size_t i = 0; i < frames_base64.size(); ++i) {
    auto bytes = base::decode_base64(frames_base64[i]);
    if (!bytes) {
      return base::fail("Could not read the " + std::string(what) +
                        " overlay: " + bytes.error().message);
    }
    char name[32];
    std::snprintf(name, sizeof name, "%04zu.png", i);
    const auto file = dir / (std::string(prefix) + name);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    out.close();
    if (!out) {
      const int error = errno;
      return base::fail("Could not write the " + std::string(what) +
                        " overlay: " + std::strerror(error != 0 ? error : EIO));
    }
  }
  return {};
}

std::filesystem::path overlay_pattern(const std::filesystem::path& dir, std::string_view prefix) {
  return dir / (std::string(prefix) + "%04d.png");
}

std::vector<std::string> live_overlay_args(const LiveOverlaySpec& spec) {
  const std::string background =
      "[0:v]" + scale_to(spec.width, spec.height).value_or("scale=" + std::string(kEvenSize)) +
      "[bg]";
  const std::string graph = background +
                            ";[bg][1:v]overlay=x=0:y=0:eof_action=pass:format=auto[ov];[ov]"
                            "scale=out_range=tv:out_color_matrix=bt709,format=yuv420p[v]";
  std::vector<std::string> a{"-y",
                             "-ss",
                             number_text(spec.start),
                             "-i",
                             paths::tool_path(spec.source),
                             "-framerate",
                             number_text(spec.fps),
                             "-i",
                             paths::tool_path(spec.overlay_pattern)};
  if (!spec.has_sound) a.insert(a.end(), {"-f", "lavfi", "-i", std::string(kSilentStereo)});
  a.insert(a.end(),
           {"-filter_complex", graph, "-map", "[v]", "-map", spec.has_sound ? "0:a:0?" : "2:a",
            "-t", number_text(spec.duration), "-r", "25"});
  a.insert(a.end(), video_encode_args().begin(), video_encode_args().end());
  a.insert(a.end(), {"-c:a", "aac", "-b:a", "128k", "-shortest"});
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
