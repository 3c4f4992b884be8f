/*
 * Finds a PNG's offset by walking its chunks by hand, and leaves its size and pixels to libpng's
 * simplified read API. A PlacedPicture keeps one RGBA buffer between calls: lay() wipes only the
 * area recorded in covered_, decodes the new PNG into place and records what that one covers. For
 * this, covered_ must take in every pixel that may be non-zero, also after a failed decode.
 */
#include "base/png_place.hpp"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/image_decode.hpp"

namespace base::image_file {

namespace {

// Reads the four bytes from `at`, which the caller has checked to exist; the cast keeps a byte
// above 0x7F from being sign-extended into the higher bits.
std::uint32_t big_endian(std::string_view bytes, size_t at) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Releases libpng's state held by the png_image on every return path, not the struct itself, which
// lives on the stack.
struct ImageFree {
  void operator()(png_image* image) const { png_image_free(image); }
};

}  // namespace

std::optional<PngOffset> png_offset(std::string_view png) {
  constexpr std::string_view signature = "\x89PNG\r\n\x1A\n";
  if (!png.starts_with(signature)) return std::nullopt;
  // Chunks up to the first picture data: the offset comes before it.
  for (size_t at = signature.size(); at + 8 <= png.size();) {
    const std::uint32_t length = big_endian(png, at);
    const std::string_view type = png.substr(at + 4, 4);
    // The length check bounds the reads below: with a length of 9 the data spans at + 8 to at +
    // 16. The subtraction cannot wrap, as the loop condition keeps at + 8 within the size.
    if (type == "IDAT" || length > png.size() - at - 8) return std::nullopt;
    // Offsets in micrometres (unit 1) place nothing in pixels.
    if (type == "oFFs" && length == 9 && png[at + 16] == 0) {
      return PngOffset{static_cast<std::int32_t>(big_endian(png, at + 8)),
                       static_cast<std::int32_t>(big_endian(png, at + 12))};
    }
    // Length, type and checksum take 4 bytes each beside the data, so a chunk at 8 with 13 data
    // bytes leads on to 33.
    at += 12 + static_cast<size_t>(length);
  }
  return std::nullopt;
}

base::Result<PngSize> png_size(std::string_view png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::unique_ptr<png_image, ImageFree> reading(&image);
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    return base::fail(std::string("a frame is not a PNG image: ") + image.message);
  }
  return PngSize{image.width, image.height};
}

PlacedPicture::PlacedPicture(std::int64_t width, std::int64_t height)
    : width_(width),
      height_(height),
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0) {}

base::Result<PlacedPicture> PlacedPicture::make(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0 ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > max_decoded_pixels) {
    return base::fail("the overlay's size is not usable");
  }
  return PlacedPicture(width, height);
}

void PlacedPicture::clear(const Area& area) {
  const auto stride = static_cast<size_t>(width_) * 4;
  for (std::int64_t row = area.y; row < area.y + area.height; ++row) {
    std::memset(
        pixels_.data() + static_cast<size_t>(row) * stride + static_cast<size_t>(area.x) * 4, 0,
        static_cast<size_t>(area.width) * 4);
  }
}

base::Result<void> PlacedPicture::lay(std::string_view png) {
  // Cleared before anything can fail, so a PNG that is refused leaves an empty picture rather than
  // the one before.
  clear(covered_);
  covered_ = {};
  const PngOffset at = png_offset(png).value_or(PngOffset{});
  png_image part{};
  part.version = PNG_IMAGE_VERSION;
  const std::unique_ptr<png_image, ImageFree> reading(&part);
  if (png_image_begin_read_from_memory(&part, png.data(), png.size()) == 0) {
    return base::fail(std::string("a frame is not a PNG image: ") + part.message);
  }
  if (static_cast<std::uint64_t>(part.width) * part.height > max_decoded_pixels) {
    return base::fail("a frame is too large");
  }
  part.format = PNG_FORMAT_RGBA;
  const std::int64_t w = part.width, h = part.height;
  // The overlap in picture coordinates; its width or height is zero or negative when the two do
  // not meet. In a picture 100 wide, a 30-wide PNG at x = -10 gives x 0 and width 20; at x = 90 it
  // gives width 10.
  const Area visible{std::max<std::int64_t>(at.x, 0), std::max<std::int64_t>(at.y, 0),
                     std::min(at.x + w, width_) - std::max<std::int64_t>(at.x, 0),
                     std::min(at.y + h, height_) - std::max<std::int64_t>(at.y, 0)};
  const auto stride = static_cast<size_t>(width_) * 4;
  const bool inside = visible.width == w && visible.height == h;
  // Decoded straight into its place when it lies wholly inside, else beside and copied.
  png_byte* target = nullptr;
  png_int_32 target_stride = 0;
  if (inside) {
    target = pixels_.data() + static_cast<size_t>(at.y) * stride + static_cast<size_t>(at.x) * 4;
    target_stride = static_cast<png_int_32>(stride);
  } else {
    scratch_.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    target = scratch_.data();
    target_stride = static_cast<png_int_32>(w * 4);
  }
  if (png_image_finish_read(&part, nullptr, target, target_stride, nullptr) == 0) {
    // Whatever was decoded before the fault is cleared with the rest next time.
    covered_ = inside ? visible : Area{};
    return base::fail(std::string("a frame does not decode: ") + part.message);
  }
  if (!inside && visible.width > 0 && visible.height > 0) {
    for (std::int64_t row = 0; row < visible.height; ++row) {
      // Skips what is cut off at the top and left: at x = -10 each row is copied from its 10th
      // pixel on, counted from 0.
      const auto from = static_cast<size_t>(visible.y - at.y + row) * static_cast<size_t>(w) * 4 +
                        static_cast<size_t>(visible.x - at.x) * 4;
      std::memcpy(pixels_.data() + static_cast<size_t>(visible.y + row) * stride +
                      static_cast<size_t>(visible.x) * 4,
                  scratch_.data() + from, static_cast<size_t>(visible.width) * 4);
    }
  }
  if (visible.width > 0 && visible.height > 0) covered_ = visible;
  return {};
}

}  // namespace base::image_file
