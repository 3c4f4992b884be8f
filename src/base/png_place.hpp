#pragma once

// A PNG that covers part of a larger picture, with its place in an oFFs chunk: the page
// sends only the painted area of an overlay frame, and the full frame is made here.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace base::image_file {

struct PngOffset {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// The pixel offset of the PNG's oFFs chunk; none without one (or before the header).
std::optional<PngOffset> png_offset(std::string_view png);

// Writes a `width` x `height` PNG to `file`: clear everywhere but where `png` lies at its
// offset, made for speed rather than size. The PNG must lie wholly inside the picture.
base::Result<void> write_placed_png(std::string_view png, PngOffset offset, std::int64_t width,
                                    std::int64_t height, const std::filesystem::path& file);

}  // namespace base::image_file
