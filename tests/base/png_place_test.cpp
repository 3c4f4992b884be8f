#include "base/png_place.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/fake_app.hpp"
#include "video/render_media.hpp"

namespace {

using base::image_file::png_offset;
using base::image_file::PngOffset;

TEST(PngPlace, OffsetReadOnlyFromAPixelChunkBeforeThePictureData) {
  const testing_support::TempDir dir;
  const auto png =
      render_media::read_bytes(render_media::make_solid_png(dir.path(), "p.png", 4, 3, "red"));
  const auto idat = png.find("IDAT") - 4;
  const struct {
    const char* name;
    std::string bytes;
    std::optional<PngOffset> offset;
  } cases[] = {
      {"none", png, std::nullopt},
      {"pixels", render_media::with_offset(png, 1200, 7), PngOffset{1200, 7}},
      {"negative", render_media::with_offset(png, -3, 0), PngOffset{-3, 0}},
      {"micrometres", render_media::with_offset(png, 5, 5, 1), std::nullopt},
      // Moved behind the picture data: chunks after it are not read for the offset.
      {"after the data",
       png.substr(0, 33) + png.substr(idat) + render_media::with_offset(png, 5, 5).substr(33, 21),
       std::nullopt},
      {"cut short", render_media::with_offset(png, 5, 5).substr(0, 40), std::nullopt},
      {"not a PNG", "GIF89a" + png, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = png_offset(c.bytes);
    ASSERT_EQ(got.has_value(), c.offset.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(got->x, c.offset->x) << c.name;
      EXPECT_EQ(got->y, c.offset->y) << c.name;
    }
  }
}

}  // namespace
