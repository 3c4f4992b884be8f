#pragma once

// A PNG that covers part of a larger picture, with its place in an oFFs chunk: the page
// sends only the painted area of an overlay frame, and the full frame is made here.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace base::image_file {

struct PngOffset {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// The pixel offset of the PNG's oFFs chunk; none without one (or before the header).
std::optional<PngOffset> png_offset(std::string_view png);

// The pixel size a PNG's header gives; a failure for what is not a PNG.
struct PngSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};
base::Result<PngSize> png_size(std::string_view png);

// A clear RGBA picture on which one PNG at a time is laid at its offset (the top-left
// corner without one); the part of a PNG outside the picture is cut off.
class PlacedPicture {
 public:
  static base::Result<PlacedPicture> make(std::int64_t width, std::int64_t height);

  // Clears what the PNG before covered and lays this one.
  base::Result<void> lay(std::string_view png);

  const std::vector<unsigned char>& pixels() const { return pixels_; }

 private:
  struct Area {
    std::int64_t x = 0, y = 0, width = 0, height = 0;
  };
  PlacedPicture(std::int64_t width, std::int64_t height);
  void clear(const Area& area);

  std::int64_t width_;
  std::int64_t height_;
  std::vector<unsigned char> pixels_;
  std::vector<unsigned char> scratch_;
  Area covered_;
};

}  // namespace base::image_file
