#include "base/png_place.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/fake_app.hpp"
#include "video/render_media.hpp"

namespace {

using base::image_file::PlacedPicture;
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

// The pieces of successive frames on one picture: each at its place, the one before gone,
// what lies outside the picture cut off, a broken piece refused and cleared after.
TEST(PngPlace, PiecesAreLaidOneAtATimeOnAClearPicture) {
  const testing_support::TempDir dir;
  using render_media::make_solid_png;
  using render_media::read_bytes;
  using render_media::with_offset;
  const auto red = read_bytes(make_solid_png(dir.path(), "r.png", 4, 3, "0xff0000"));
  const auto blue = read_bytes(make_solid_png(dir.path(), "b.png", 2, 2, "0x0000ff"));
  const auto green = read_bytes(make_solid_png(dir.path(), "g.png", 4, 3, "0x00ff00"));
  auto broken = with_offset(red, 1, 1);
  broken.resize(broken.find("IDAT") + 12);
  broken += std::string(16, '\0');

  auto picture = PlacedPicture::make(8, 6);
  ASSERT_TRUE(picture.ok());
  const auto at = [&](int x, int y) {
    const auto* p = picture->pixels().data() + (y * 8 + x) * 4;
    return std::string{p[0] == 255 ? 'r' : '.', p[1] == 255 ? 'g' : '.', p[2] == 255 ? 'b' : '.',
                       p[3] == 255 ? 'a' : '.'};
  };
  const struct {
    const char* name;
    std::string png;
    bool laid;
    std::vector<std::tuple<int, int, std::string>> pixels;
  } steps[] = {
      {"at its offset",
       with_offset(red, 2, 1),
       true,
       {{2, 1, "r..a"}, {5, 3, "r..a"}, {1, 1, "...."}, {6, 3, "...."}, {2, 4, "...."}}},
      {"no offset: the corner; the red gone",
       blue,
       true,
       {{0, 0, "..ba"}, {1, 1, "..ba"}, {2, 1, "...."}, {5, 3, "...."}}},
      {"past the bottom right",
       with_offset(green, 6, 4),
       true,
       {{6, 4, ".g.a"}, {7, 5, ".g.a"}, {5, 4, "...."}, {0, 0, "...."}}},
      {"above the top left",
       with_offset(green, -2, -1),
       true,
       {{0, 0, ".g.a"}, {1, 1, ".g.a"}, {2, 0, "...."}, {7, 5, "...."}}},
      {"broken picture data", broken, false, {}},
      {"after the broken one",
       with_offset(blue, 6, 0),
       true,
       {{6, 0, "..ba"}, {1, 1, "...."}, {2, 2, "...."}}},
  };
  for (const auto& step : steps) {
    const auto laid = picture->lay(step.png);
    EXPECT_EQ(laid.ok(), step.laid) << step.name;
    if (!laid.ok()) {
      EXPECT_TRUE(laid.error().message.starts_with("a frame does not decode")) << step.name;
    }
    for (const auto& [x, y, expected] : step.pixels) {
      EXPECT_EQ(at(x, y), expected) << step.name << " at " << x << "," << y;
    }
  }
  EXPECT_FALSE(PlacedPicture::make(0, 6).ok());
}

}  // namespace
