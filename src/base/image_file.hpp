#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

// Pictures the user chooses (avatar, athlete photos and club logos), checked and stored
// under a fixed name per owner: "<stem>.<ext>".
namespace base::image_file {

// Larger files are refused before they are read whole.
inline constexpr std::uintmax_t max_image_bytes = 50ull * 1024 * 1024;

inline constexpr std::string_view unsupported_text =
    "Unsupported image file. Use JPG, PNG, or WebP.";
inline constexpr std::string_view not_an_image_text = "This file doesn't look like a valid image.";
inline constexpr std::string_view too_large_text =
    "This image is too large. Use a file of at most 50 MB.";
inline constexpr std::string_view not_chosen_text =
    "Could not read the selected image: it was not chosen in the file dialog.";

struct ChosenImage {
  std::string extension;  // lower-cased: jpg, jpeg, png or webp
  std::string bytes;
};

// Whether the first bytes are those of a JPEG, PNG or WebP file.
bool has_image_signature(std::string_view head);

// Checks the extension, then the signature from the first bytes, then the size, and only
// then reads the whole file, which must decode as a picture (decodes_as_image).
Result<ChosenImage> read_chosen_image(const std::filesystem::path& source);

// The owner's failure texts; each is followed by the system's reason.
struct StoreTexts {
  std::string_view create_failed;  // followed by "<dir>: <reason>"
  std::string_view list_failed;
  std::string_view save_failed;
};

// Writes "<stem>.<ext><temp_suffix>", renames it to "<stem>.<ext>" and then removes the
// other files listed beforehand whose names begin with "<stem>."; answers the stored path.
// The stem must be one plain component without a dot.
Result<std::filesystem::path> store_image(const std::filesystem::path& dir, std::string_view stem,
                                          const ChosenImage& image, std::string_view temp_suffix,
                                          const StoreTexts& texts);

// Removes every file whose name begins with "<stem>."; a missing directory holds none.
Result<void> remove_images(const std::filesystem::path& dir, std::string_view stem,
                           std::string_view list_failed);

}  // namespace base::image_file
