#include "base/file_patterns.hpp"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Matched the way the file chooser matches a filter's pattern against a file name.
bool matches(const std::string& glob, const char* name) {
  return !glob.empty() && fnmatch(glob.c_str(), name, 0) == 0;
}

TEST(FilePatterns, ExtensionsMatchInAnyCase) {
  struct Case {
    const char* extension;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"mov", "IMG_0001.MOV", true}, {"mov", "clip.mov", true},   {"mp4", "CAMERA.MP4", true},
      {"mp4", "clip.Mp4", true},     {"jpg", "PHOTO.JPG", true},  {"m4v", "a.M4V", true},
      {"mp4", "clip.mp3", false},    {"mp4", "mp4", false},       {"mov", "clip.mov.txt", false},
      {"*", "README", true},         {"*", "IMG_0001.MOV", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches(base::any_case_extension_glob(c.extension), c.name), c.match)
        << c.extension << " " << c.name;
  }
}

TEST(FilePatterns, PageTextNeverBecomesAGlob) {
  for (const char* extension : {"", "m*", "[a-z]", "mp4/../x", "m?v", "mp 4", "\xC3\xA9"}) {
    EXPECT_EQ(base::any_case_extension_glob(extension), "") << extension;
  }
}

}  // namespace
