/*
 * Picks a decoder by the leading bytes, runs it over the whole picture and throws the pixels away,
 * since only success counts. Each decoder reads the header first and applies the shared pixel cap
 * before it allocates memory for pixels. The output formats are chosen to be small, and each path
 * frees its library's state before it returns.
 */
#include "base/image_decode.hpp"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <webp/decode.h>

#include <csetjmp>
#include <memory>
#include <vector>

namespace base::image_file {

namespace {

bool small_enough(std::uint64_t width, std::uint64_t height) {
  // The dimensions have at most 32 bits each, so the 64-bit product cannot wrap. 10000 by 5000 is
  // exactly the cap and passes.
  return width > 0 && height > 0 && width * height <= max_decoded_pixels;
}

struct JpegError {
  // Must stay the first member: libjpeg hands back a pointer to it, which jpeg_fail casts to the
  // whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Every error and every warning (a truncated or corrupt stream only warns) ends the read.
[[noreturn]] void jpeg_fail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
void jpeg_message(j_common_ptr info, int level) {
  // Warnings have level -1; levels from 0 up are trace messages and are dropped.
  if (level < 0) jpeg_fail(info);
}

// Decodes every scanline, one row at a time. No object with a destructor lives between
// the setjmp and a longjmp into it.
bool decodes_as_jpeg(std::string_view bytes) {
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpeg_fail;
  error.manager.emit_message = jpeg_message;
  JSAMPARRAY row = nullptr;
  // The jump target must be set before the first libjpeg call that can fail, creation included.
  // The zeroed info lets the destroy call run even when creation did not finish.
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (!small_enough(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  // The row comes from the decompressor's own pool and goes with jpeg_destroy_decompress, so it
  // needs no release after a jump either.
  row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                  info.output_width * info.output_components, 1);
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool decodes_as_png(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    png_image_free(&image);
    return false;
  }
  if (!small_enough(image.width, image.height)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_GRAY;
  // The format has to be set before this, because the size is computed from it: one byte per pixel
  // for 8-bit gray.
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  // Only the error bit refuses the picture; a PNG warning passes, unlike a JPEG one.
  const bool read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0 &&
                    (image.warning_or_error & PNG_IMAGE_ERROR) == 0;
  png_image_free(&image);
  return read;
}

bool decodes_as_webp(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  int width = 0, height = 0;
  if (WebPGetInfo(data, bytes.size(), &width, &height) == 0 || !small_enough(width, height)) {
    return false;
  }
  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0) return false;
  // The decoder allocates these planes itself, about 1.5 bytes per pixel, and WebPFreeDecBuffer
  // returns them after success and failure alike.
  config.output.colorspace = MODE_YUV;
  const bool decoded = WebPDecode(data, bytes.size(), &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  return decoded;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  // substr stops at the end of the text, so a text shorter than the prefix compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool decodes_as_image(std::string_view bytes) {
  if (starts_with(bytes, "\xFF\xD8\xFF")) return decodes_as_jpeg(bytes);
  if (starts_with(bytes, "\x89PNG\r\n\x1A\n")) return decodes_as_png(bytes);
  // Bytes 4 to 7 hold the RIFF size, which differs per file, so they are left out of the
  // comparison.
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") {
    return decodes_as_webp(bytes);
  }
  return false;
}

}  // namespace base::image_file
