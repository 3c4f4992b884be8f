#pragma once

// Whether bytes are a whole picture: decoded to the last pixel, not judged by their
// first bytes.

#include <cstdint>
#include <string_view>

namespace base::image_file {

// Pictures of more pixels are refused undecoded (the decode would need their memory).
inline constexpr std::uint64_t max_decoded_pixels = 50'000'000;

// Whether the bytes are a JPEG, PNG or WebP picture that decodes without error and
// within max_decoded_pixels.
bool decodes_as_image(std::string_view bytes);

}  // namespace base::image_file
