#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/sidecar.hpp"
#include "video/render/uploaded_overlay.hpp"

namespace video::clip {

// The page's overlay frames as written to the work directory: frame i's PNG file (a
// repeat names the file of the frame before), the size of the clear picture each is laid
// on, and what their failure texts name ("tracking", "drawing").
struct OverlaySequence {
  std::vector<std::filesystem::path> files;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::string what;
};

// A sequence of transparent frames laid over a span of moving video.
struct LiveOverlaySpec {
  std::filesystem::path source;
  OverlaySequence overlay;
  std::filesystem::path output;
  double start = 0;
  double duration = 0;
  double fps = 0;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  bool has_sound = true;
  std::optional<std::int64_t> frame_limit;
  bool video_only = false;  // a piece of a stream-copy join (see SegmentSpec)
  // Seconds before `start` that the first overlay frame begins (zero or less): a piece
  // that starts part-way through the frames' stretch.
  double overlay_lead = 0;
};

// The page's RGBA frames converted once, with the clip format's BT.709 limited-range
// matrix, and laid over a 4:2:0 picture whose own values pass through untouched: the
// moving picture, the held still and the drawing then agree for tagged and untagged
// sources alike. `background` and `overlay` are stream labels; the result is "[out]", and
// `converted` names the converted overlay (distinct for each overlay of one graph).
std::string overlay_in_clip_colour(std::string_view background, std::string_view overlay,
                                   std::string_view out, std::string_view eof_action,
                                   std::string_view converted = "ovl");

// The overlay's frame size: a frame that covers only its painted area (a PNG with an
// offset) is laid on a clear picture of this size.
struct OverlaySize {
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
};

// Decodes each Base64 frame only as it is written, as it came, to dir / (prefix + "%04d" +
// ".png"), and releases its text at once, so the payload is gone before anything is
// rendered. An empty text after the first frame repeats the picture before it (the page
// sends a still stretch once) and writes nothing. The picture size is `size`, else the
// first frame's. Each frame's header is checked here; earlier frames stay on failure.
base::Result<OverlaySequence> write_overlay_frames(std::vector<std::string>& frames_base64,
                                                   OverlaySize size,
                                                   const std::filesystem::path& dir,
                                                   std::string_view prefix, std::string_view what);

// The frames the page uploaded, laid as written ones are: the files stay in the upload
// until the save lets go of it. A frame never uploaded, or whose header does not read,
// fails with its text.
base::Result<OverlaySequence> uploaded_overlay_frames(const UploadedOverlay& uploaded,
                                                      OverlaySize size, std::string_view what);

// ffmpeg's input of a sequence: its whole pictures as raw RGBA at `fps` on standard input,
// so no full-size picture is ever encoded or decoded on the way.
std::vector<std::string> overlay_input_args(const OverlaySequence& overlay, double fps);

// Writes the sequence's pictures to `out`, each laid on a clear picture (a repeat is the
// same bytes again), until the last one or until the reader stops reading.
base::Result<void> feed_overlay(const OverlaySequence& overlay, base::Fd out);

// The sequence's first picture laid on a clear one, written as raw RGBA: a still input.
base::Result<void> write_overlay_picture(const OverlaySequence& overlay,
                                         const std::filesystem::path& file);

// A render of `args` that reads `overlay` on its standard input; a frame that cannot be
// laid fails the render (the tool would otherwise finish without it).
struct RenderTexts;
base::Result<void> run_ffmpeg_with_overlay(std::vector<std::string> args,
                                           const std::filesystem::path& output,
                                           const RenderTexts& texts, const OverlaySequence& overlay,
                                           std::stop_token stop);

std::vector<std::string> live_overlay_args(const LiveOverlaySpec& spec);

base::Result<void> compose_live_overlay_segment(const LiveOverlaySpec& spec,
                                                std::stop_token stop = {});

}  // namespace video::clip
