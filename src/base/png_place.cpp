#include "base/png_place.hpp"

#include <png.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/image_decode.hpp"

namespace base::image_file {

namespace {

std::uint32_t big_endian(std::string_view bytes, size_t at) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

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
    if (type == "IDAT" || length > png.size() - at - 8) return std::nullopt;
    // Offsets in micrometres (unit 1) place nothing in pixels.
    if (type == "oFFs" && length == 9 && png[at + 16] == 0) {
      return PngOffset{static_cast<std::int32_t>(big_endian(png, at + 8)),
                       static_cast<std::int32_t>(big_endian(png, at + 12))};
    }
    at += 12 + static_cast<size_t>(length);
  }
  return std::nullopt;
}

base::Result<void> write_placed_png(std::string_view png, PngOffset offset, std::int64_t width,
                                    std::int64_t height, const std::filesystem::path& file) {
  if (width <= 0 || height <= 0 ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > max_decoded_pixels) {
    return base::fail("the overlay's size is not usable");
  }
  png_image part{};
  part.version = PNG_IMAGE_VERSION;
  const std::unique_ptr<png_image, ImageFree> reading(&part);
  if (png_image_begin_read_from_memory(&part, png.data(), png.size()) == 0) {
    return base::fail(std::string("a frame is not a PNG image: ") + part.message);
  }
  if (offset.x < 0 || offset.y < 0 || offset.x + part.width > width ||
      offset.y + part.height > height) {
    return base::fail("a frame lies outside the overlay");
  }
  part.format = PNG_FORMAT_RGBA;
  const auto stride = static_cast<size_t>(width) * 4;
  std::vector<png_byte> pixels(stride * static_cast<size_t>(height), 0);
  // Decoded straight into its place on the clear picture.
  png_byte* corner =
      pixels.data() + static_cast<size_t>(offset.y) * stride + static_cast<size_t>(offset.x) * 4;
  if (png_image_finish_read(&part, nullptr, corner, static_cast<png_int_32>(stride), nullptr) ==
      0) {
    return base::fail(std::string("a frame does not decode: ") + part.message);
  }

  png_image whole{};
  whole.version = PNG_IMAGE_VERSION;
  whole.width = static_cast<png_uint_32>(width);
  whole.height = static_cast<png_uint_32>(height);
  whole.format = PNG_FORMAT_RGBA;
  whole.flags = PNG_IMAGE_FLAG_FAST;
  const std::unique_ptr<png_image, ImageFree> writing(&whole);
  if (png_image_write_to_file(&whole, file.c_str(), 0, pixels.data(),
                              static_cast<png_int_32>(stride), nullptr) == 0) {
    return base::fail(std::string("a frame could not be written: ") + whole.message);
  }
  return {};
}

}  // namespace base::image_file
