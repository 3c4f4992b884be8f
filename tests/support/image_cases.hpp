#pragma once

// The chosen-picture cases shared by the avatar and the athlete image commands: the
// picture's name and content, and what storing it answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_app.hpp"
#include "support/files.hpp"

namespace testing_support {

using namespace std::string_view_literals;

enum class Content { None, Png, Jpg, Webp, Raw, Directory, HalfJpg };

struct ImageCase {
  const char* name;
  const char* source_name;
  Content content;
  std::string_view raw;    // the bytes for Content::Raw
  const char* error;       // the whole failure text, or nullptr when it is stored
  const char* stored_ext;  // the extension it is stored under
};

inline const ImageCase image_cases[] = {
    {"png", "Portrait.PNG", Content::Png, {}, nullptr, "png"},
    {"jpeg", "Photo.JPG", Content::Jpg, {}, nullptr, "jpg"},
    {"webp", "x.webp", Content::Webp, {}, nullptr, "webp"},
    {"png_named_jpg", "x.jpg", Content::Png, {}, nullptr, "jpg"},
    {"webp_named_jpeg", "x.JPEG", Content::Webp, {}, nullptr, "jpeg"},
    // The first bytes of a picture are not one: what is stored must decode.
    {"shortest_jpeg", "x.jpeg", Content::Raw, "\xFF\xD8\xFF"sv,
     "This file doesn't look like a valid image.", nullptr},
    {"riff_webp_header", "x.webp", Content::Raw, "RIFF\0\0\0\0WEBP"sv,
     "This file doesn't look like a valid image.", nullptr},
    {"png_signature_then_text", "x.png", Content::Raw, "\x89PNG\r\n\x1A\n#!/bin/sh\nrm -rf ~\n"sv,
     "This file doesn't look like a valid image.", nullptr},
    {"jpeg_cut_in_half",
     "x.jpg",
     Content::HalfJpg,
     {},
     "This file doesn't look like a valid image.",
     nullptr},
    {"two_byte_jpeg", "x.jpg", Content::Raw, "\xFF\xD8"sv,
     "This file doesn't look like a valid image.", nullptr},
    {"text_named_png", "x.png", Content::Raw, "just some text\n"sv,
     "This file doesn't look like a valid image.", nullptr},
    {"short_webp", "x.webp", Content::Raw, "RIFF\0\0\0\0WEB"sv,
     "This file doesn't look like a valid image.", nullptr},
    {"png_cut_short", "x.png", Content::Raw, "\x89PNG\r\n\x1A"sv,
     "This file doesn't look like a valid image.", nullptr},
    {"empty_file", "x.png", Content::Raw, ""sv, "This file doesn't look like a valid image.",
     nullptr},
    {"gif_refused_unread",
     "photo.gif",
     Content::None,
     {},
     "Unsupported image file. Use JPG, PNG, or WebP.",
     nullptr},
    {"no_extension",
     "photo",
     Content::Png,
     {},
     "Unsupported image file. Use JPG, PNG, or WebP.",
     nullptr},
    {"only_a_leading_dot",
     ".png",
     Content::Png,
     {},
     "Unsupported image file. Use JPG, PNG, or WebP.",
     nullptr},
    {"trailing_dot",
     "photo.",
     Content::Png,
     {},
     "Unsupported image file. Use JPG, PNG, or WebP.",
     nullptr},
    {"missing_file",
     "gone.png",
     Content::None,
     {},
     "Could not read the selected image: No such file or directory",
     nullptr},
    {"directory",
     "folder.png",
     Content::Directory,
     {},
     "Could not read the selected image: not a regular file",
     nullptr},
};

// Makes the case's source file in `dir`; answers its bytes.
inline std::string make_source(const ImageCase& c, const std::filesystem::path& dir) {
  const auto file = dir / c.source_name;
  switch (c.content) {
    case Content::None:
      return {};
    case Content::Png:
      return make_picture(file, "png");
    case Content::Jpg:
      return make_picture(file, "jpg");
    case Content::Webp:
      return make_picture(file, "webp");
    case Content::Raw:
      write_file(file, std::string(c.raw));
      return std::string(c.raw);
    case Content::Directory:
      std::filesystem::create_directories(file);
      return {};
    case Content::HalfJpg: {
      const std::string whole = make_picture(file, "jpg");
      write_file(file, whole.substr(0, whole.size() / 2));
      return whole.substr(0, whole.size() / 2);
    }
  }
  return {};
}

// A small PNG followed by zeros up to `size` bytes, without writing them all.
inline void make_large_png(const std::filesystem::path& file, std::uintmax_t size) {
  make_picture(file, "png");
  std::filesystem::resize_file(file, size);
}

// Stores the case's picture through `store` (source path -> Answer) into `dir`, which
// already holds its files; afterwards `dir` holds the stored "<stem>.<ext>" and the
// `survivors`, or, after a failure, exactly what it held before.
template <class Store>
void expect_image_case(const ImageCase& c, const std::filesystem::path& work,
                       const std::filesystem::path& dir, const std::string& stem,
                       std::vector<std::string> survivors, Store store) {
  const auto source_dir = work / "chosen";
  std::filesystem::create_directories(source_dir);
  const std::string bytes = make_source(c, source_dir);
  const auto before = snapshot(dir);
  const Answer answer = store((source_dir / c.source_name).string());
  if (c.error != nullptr) {
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.value, c.error);
    EXPECT_EQ(snapshot(dir), before);
    return;
  }
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  const std::string name = stem + "." + c.stored_ext;
  EXPECT_EQ(answer.value, (dir / name).string());
  survivors.push_back(name);
  std::sort(survivors.begin(), survivors.end());
  EXPECT_EQ(names_in(dir), survivors);
  EXPECT_EQ(read_file(dir / name), bytes);
}

}  // namespace testing_support
