/*
 * Checks UTF-8 validation and repair on the same byte strings: where the first ill-formed byte
 * lies, and what the text becomes once such bytes are replaced.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, IllFormedSequencesAreFoundAndReplaced) {
  struct Case {
    const char* name;
    std::string bytes;
    // Byte offset, not a character count; npos when the whole text is well formed.
    std::size_t first_invalid;
    std::string replaced;
  };
  // U+FFFD in UTF-8. Each ill-formed byte gets its own, so the three bytes ED A0 80 of a surrogate
  // become three.
  const std::string fffd = "\xEF\xBF\xBD";
  const auto npos = std::string::npos;
  const Case cases[] = {
      {"ascii", "clip.mp4", npos, "clip.mp4"},
      {"two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", npos,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"stray_continuation", "a\x80z", 1, "a" + fffd + "z"},
      {"latin1", "caf\xE9", 3, "caf" + fffd},
      {"truncated", "\xE2\x82", 0, fffd + fffd},
      {"overlong_slash", "\xC0\xAF", 0, fffd + fffd},
      {"surrogate", "\xED\xA0\x80", 0, fffd + fffd + fffd},
      {"above_max", "\xF4\x90\x80\x80", 0, fffd + fffd + fffd + fffd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::first_invalid_utf8(c.bytes), c.first_invalid) << c.name;
    EXPECT_EQ(base::to_valid_utf8(c.bytes), c.replaced) << c.name;
  }
}

}  // namespace
