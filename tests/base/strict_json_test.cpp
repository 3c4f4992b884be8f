/*
 * Holds the strict JSON reader to its number rules, reading each text as a whole document:
 * well-formed numbers too small for a double become zero, while overflow and malformed text give
 * an error.
 */
#include "base/strict_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

base::Result<double> read_number(std::string_view text) {
  return base::json::read_document<double>(text,
                                           [](base::json::Reader& in) { return in.number(); });
}

TEST(StrictJsonNumbers, EveryJsonNumberReadsAndUnderflowIsZero) {
  const std::pair<const char*, double> cases[] = {
      {"0", 0.0},
      {"-12.5e1", -125.0},
      {"1e-310", 1e-310},  // subnormal, still representable
      {"1e-400", 0.0},
      {"-1e-400", 0.0},
      {"0.0000000000000000000001e-380", 0.0},
      {"123456e-1000", 0.0},
      {"1e-99999999999999999999999", 0.0},
  };
  for (const auto& [text, expected] : cases) {
    const auto value = read_number(text);
    ASSERT_TRUE(value) << text << ": " << value.error().message;
    // The comparison treats -0.0 and 0.0 as equal, so the sign of an underflowed "-1e-400" is not
    // pinned down.
    EXPECT_EQ(*value, expected) << text;
  }
}

// Size is judged on the whole value: 12345678e305 is about 1.2e312, past the double limit of about
// 1.8e308, although 1e305 alone would fit.
TEST(StrictJsonNumbers, TooLargeOrMalformedNumbersAreRefused) {
  for (const char* text : {"1e400", "-1e309", "12345678e305", "01", "1.", "-", "1e", ".5"}) {
    EXPECT_FALSE(read_number(text)) << text;
  }
}

}  // namespace
