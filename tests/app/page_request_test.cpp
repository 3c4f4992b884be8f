/*
 * Checks how a page's JSON text becomes a command name and an arguments object, or an error with
 * an exact message. The key that holds the name is passed in by the caller, so the tests use both
 * "cmd" and "op". One table covers accepted and refused texts, and a separate test covers the
 * number types that the table's comparison cannot tell apart.
 */
#include "app/page_request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;

// Wraps a 1 in the given number of arrays: 2 gives "[[1]]".
std::string nested_arrays(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') + "1" +
         std::string(static_cast<std::size_t>(levels), ']');
}

TEST(PageRequest, ReadsNameAndArgumentsOrSaysWhatIsWrong) {
  struct Case {
    const char* name;
    std::string text;
    std::string command;  // empty when the request is refused
    json args;
    std::string failure;
  };
  const std::string no_cmd = "The request has no `cmd` text.";
  // Missing and null arguments both become an empty object, while a list, text or number is
  // refused. Columns count bytes from 1; for a bad surrogate they point at the backslash of the
  // escape. In the nesting rows 23 characters come before the first bracket, so the refused 128th
  // bracket is at column 23 + 128 = 151, and 127 still pass. A repeated key is an error at its
  // closing quote, column 17, instead of the last value winning.
  const Case cases[] = {
      {"plain", R"({"cmd":"list_clips","args":{}})", "list_clips", json::object(), ""},
      {"args_missing", R"({"cmd":"list_clips"})", "list_clips", json::object(), ""},
      {"args_null", R"({"cmd":"list_clips","args":null})", "list_clips", json::object(), ""},
      {"kinds_of_numbers",
       R"({"cmd":"c","args":{"u":18446744073709551615,"i":-3,"f":1.5,"e":1e2}})", "c",
       json{{"u", 18446744073709551615ull}, {"i", -3}, {"f", 1.5}, {"e", 100.0}}, ""},
      {"escapes_and_pairs", R"({"cmd":"c","args":{"t":"\u00fc \ud83d\ude00 \"q\" \u2028"}})", "c",
       json{{"t", "\xC3\xBC \xF0\x9F\x98\x80 \"q\" \xE2\x80\xA8"}}, ""},
      {"lone_high_surrogate", R"({"cmd":"echo","args":{"text":"a\ud800b"}})", "", nullptr,
       "The request holds text that is not valid Unicode: unexpected end of hex escape at line 1 "
       "column 32"},
      {"lone_low_surrogate", R"({"cmd":"echo","args":{"text":"\udc00"}})", "", nullptr,
       "The request holds text that is not valid Unicode: lone leading surrogate in hex escape at "
       "line 1 column 31"},
      {"surrogate_then_letter", R"({"cmd":"echo","args":{"text":"\ud800\u0041"}})", "", nullptr,
       "The request holds text that is not valid Unicode: lone leading surrogate in hex escape at "
       "line 1 column 31"},
      {"invalid_utf8", "{\"cmd\":\"echo\",\"args\":{\"text\":\"caf\xE9\"}}", "", nullptr,
       "The request holds text that is not valid Unicode: invalid UTF-8 at line 1 column 34"},
      {"deepest_nesting", R"({"cmd":"c","args":{"d":)" + nested_arrays(127) + "}}", "c",
       json{{"d", json::parse(nested_arrays(127))}}, ""},
      {"nesting_past_limit", R"({"cmd":"c","args":{"d":)" + nested_arrays(128) + "}}", "", nullptr,
       "The request is not valid JSON: recursion limit exceeded at line 1 column 151"},
      {"duplicate_key", R"({"cmd":"a","cmd":"b"})", "", nullptr,
       "The request is not valid JSON: duplicate field `cmd` at line 1 column 17"},
      {"trailing_text", R"({"cmd":"a"} x)", "", nullptr,
       "The request is not valid JSON: trailing characters at line 1 column 13"},
      {"empty", "", "", nullptr,
       "The request is not valid JSON: EOF while parsing a value at line 1 column 1"},
      {"not_an_object", R"(["cmd"])", "", nullptr, no_cmd},
      {"name_not_text", R"({"cmd":7})", "", nullptr, no_cmd},
      {"name_missing", R"({"args":{}})", "", nullptr, no_cmd},
      {"args_a_list", R"({"cmd":"list_clips","args":[]})", "", nullptr,
       "The request's `args` must be an object."},
      {"args_a_text", R"({"cmd":"list_clips","args":"{}"})", "", nullptr,
       "The request's `args` must be an object."},
      {"args_a_number", R"({"cmd":"list_clips","args":0})", "", nullptr,
       "The request's `args` must be an object."},
  };
  for (const Case& c : cases) {
    const auto request = app::read_page_request(c.text, "cmd");
    // An empty command marks a row that must fail. The continue matters, because a refused request
    // holds no value to read below.
    if (c.command.empty()) {
      ASSERT_FALSE(request) << c.name;
      EXPECT_EQ(request.error().message, c.failure) << c.name;
      continue;
    }
    ASSERT_TRUE(request) << c.name << ": " << request.error().message;
    EXPECT_EQ(request->name, c.command) << c.name;
    // JSON equality compares numbers by value, so an integer 100 would also equal 100.0 here; the
    // next test checks the kinds themselves.
    EXPECT_EQ(request->args, c.args) << c.name;
  }
}

TEST(PageRequest, NumbersKeepTheirKindForArgumentReading) {
  // The first number is 2^64, one more than an unsigned 64-bit integer holds, so it becomes a
  // float. The second is exactly the smallest signed 64-bit value and must stay an integer. Zero
  // has no sign and is read as unsigned.
  const auto request = app::read_page_request(
      R"({"op":"x","args":{"big":18446744073709551616,"neg":-9223372036854775808,"z":0}})", "op");
  ASSERT_TRUE(request);
  // The request is const, so indexing cannot add a missing key; each key read here must be present
  // in the text above.
  EXPECT_TRUE(request->args["big"].is_number_float());
  EXPECT_TRUE(request->args["neg"].is_number_integer());
  EXPECT_EQ(request->args["neg"].get<std::int64_t>(), INT64_MIN);
  EXPECT_TRUE(request->args["z"].is_number_unsigned());
}

}  // namespace
