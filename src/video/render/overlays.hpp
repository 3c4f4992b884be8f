#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace video::clip {

// A sequence of transparent PNG frames laid over a span of moving video.
struct LiveOverlaySpec {
  std::filesystem::path source;
  std::filesystem::path overlay_pattern;  // e.g. dir / "overlay_frame_%04d.png"
  std::filesystem::path output;
  double start = 0;
  double duration = 0;
  double fps = 0;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  bool has_sound = true;
  std::optional<std::int64_t> frame_limit;
  bool video_only = false;  // a piece of a stream-copy join (see SegmentSpec)
};

// The page's RGBA frames converted once, with the clip format's BT.709 limited-range
// matrix, and laid over a 4:2:0 picture whose own values pass through untouched: the
// moving picture, the held still and the drawing then agree for tagged and untagged
// sources alike. `background` and `overlay` are stream labels; the result is "[out]".
std::string overlay_in_clip_colour(std::string_view background, std::string_view overlay,
                                   std::string_view out, std::string_view eof_action);

// The overlay's frame size: a frame that covers only its painted area (a PNG with an
// offset) is laid on a clear picture of this size.
struct OverlaySize {
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
};

// Decodes each Base64 frame only as it is written, to dir / (prefix + "%04d" + ".png"),
// and releases its text at once, so the payload is gone before anything is rendered; the
// texts name `what` ("tracking", "drawing"). An empty text after the first frame repeats
// the picture before it (the page sends a still stretch once); that file is a hard link.
// Earlier frames stay on failure.
base::Result<void> write_overlay_frames(std::vector<std::string>& frames_base64, OverlaySize size,
                                        const std::filesystem::path& dir, std::string_view prefix,
                                        std::string_view what);

// dir / (prefix + "%04d.png"): the image-sequence pattern of those frames.
std::filesystem::path overlay_pattern(const std::filesystem::path& dir, std::string_view prefix);

std::vector<std::string> live_overlay_args(const LiveOverlaySpec& spec);

base::Result<void> compose_live_overlay_segment(const LiveOverlaySpec& spec,
                                                std::stop_token stop = {});

}  // namespace video::clip
