/*
 * Pins down the text exchanged with the tracker and the checks on requests made before it.
 * Requests are read from JSON into argument structs, validated, and written as command lines; the
 * tracker's lines are parsed into typed events and written again as JSON for the bridge. Most
 * tests compare exact strings, so key order, number format and error wording are all part of what
 * is checked. The tests share only the builder of a small valid track request, which they alter
 * case by case.
 */
#include "tracking/protocol.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tracking/requests.hpp"

namespace {

using namespace tracking::protocol;
using nlohmann::json;

// Leaves the end, lookahead, policy and stride unset, so a test sees the defaults unless it sets
// them. The result passes validation, which lets a single change be blamed for a failure.
TrackArgs one_object_track() {
  TrackArgs args;
  args.video = "/v/match.mp4";
  args.start_sec = 12.5;
  args.objects = {TrackObjectArg{"trk-1", NormBox{0.25, 0.5, 0.1, 0.2}}};
  return args;
}

TEST(TrackerLines, CommandLinesAreCompactWithSortedKeys) {
  auto full = one_object_track();
  full.end_sec = 20;
  full.lookahead_sec = 5;
  // The ordered JSON type keeps zeta first in memory, so the expected line shows that the writer
  // sorts by itself, inside nested as well: a comes before b although it was given second.
  full.policy =
      nlohmann::ordered_json::parse(R"({"zeta":1,"confidenceMin":0.3,"nested":{"b":1,"a":2}})");
  full.stride_override = 3;
  // The id holds a quote, a backslash and a line break. The break must be escaped, since a raw one
  // would split the command in two on a stream read line by line. Objects keep the order given;
  // only keys are sorted.
  full.objects.push_back(TrackObjectArg{"b\"\\\n", NormBox{0, 0, 1.5, 1.5}});

  // Seconds and coordinates are written as floating point even when whole, so 20 becomes 20.0,
  // while strideOverride stays the integer 3. Letters outside ASCII go out as UTF-8, not as
  // escapes.
  const struct {
    const char* name;
    std::string line;
    std::string expected;
  } cases[] = {
      {"plain track", track_line("t1", one_object_track()),
       R"({"cmd":"track","id":"t1","lookaheadSec":20.0,"objects":[{"box":{"h":0.2,"w":0.1,"x":0.25,"y":0.5},"id":"trk-1"}],"startSec":12.5,"video":"/v/match.mp4"})"},
      {"every key", track_line("t2", full),
       R"({"cmd":"track","endSec":20.0,"id":"t2","lookaheadSec":5.0,"objects":[{"box":{"h":0.2,"w":0.1,"x":0.25,"y":0.5},"id":"trk-1"},{"box":{"h":1.5,"w":1.5,"x":0.0,"y":0.0},"id":"b\"\\\n"}],"policy":{"confidenceMin":0.3,"nested":{"a":2,"b":1},"zeta":1},"startSec":12.5,"strideOverride":3,"video":"/v/match.mp4"})"},
      {"detect", detect_line("d1", DetectArgs{"/v/ü.mp4", 3, Click{0.5, 1}}),
       R"({"click":{"x":0.5,"y":1.0},"cmd":"detect","id":"d1","timeSec":3.0,"video":"/v/ü.mp4"})"},
      {"cancel", cancel_line("t1"), R"({"cmd":"cancel","id":"t1"})"},
      {"playhead", playhead_line(0.1), R"({"cmd":"playhead","timeSec":0.1})"},
      {"warm-up", std::string(kWarmupLine), R"({"cmd":"warmup"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line, c.expected) << c.name;
  EXPECT_EQ(kWarmupLine.size(), 16u);
}

TEST(TrackerLines, LookaheadIsClampedAndPolicyNullIsLeftOut) {
  // A missing lookahead is written as 20, and a given one is held between 1 and 60: 0.5 becomes
  // 1.0, 90 becomes 60.0 and 7.25 passes unchanged.
  const struct {
    std::optional<double> given;
    const char* written;
  } cases[] = {{std::nullopt, "\"lookaheadSec\":20.0"}, {0.5, "\"lookaheadSec\":1.0"},
               {90, "\"lookaheadSec\":60.0"},           {1, "\"lookaheadSec\":1.0"},
               {60, "\"lookaheadSec\":60.0"},           {7.25, "\"lookaheadSec\":7.25"}};
  for (const auto& c : cases) {
    auto args = one_object_track();
    args.lookahead_sec = c.given;
    EXPECT_NE(track_line("t", args).find(c.written), std::string::npos) << c.written;
  }
  // A null policy has to read as no policy at all; kept as a JSON null it would show up in the
  // line as a key.
  auto read = read_track_args(json::parse(
      R"({"video":"/v","startSec":0,"objects":[{"id":"a","box":{"x":0,"y":0,"w":1,"h":1}}],"policy":null})"));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(track_line("t", *read).find("policy"), std::string::npos);
}

TEST(TrackerEvents, LinesThatParseAndLinesThatDoNot) {
  // Integer fields refuse 4.0, and a pid must fit 32 unsigned bits, so 4294967295 is the largest
  // accepted. A repeated key fails at any depth shown here, and so does a second object on the
  // line. Unknown extra keys are tolerated, but an unknown kind of event is not. Null counts as
  // missing: fine for trackedToSec, an error where the field is required. Unicode spaces around
  // the object are dropped, though JSON itself does not allow them.
  const struct {
    const char* name;
    std::string line;
    bool parses;
  } cases[] = {
      {"trailing spaces and carriage return", "{\"event\":\"resumed\",\"id\":\"a\"}  \r", true},
      {"leading no-break space", "\xC2\xA0{\"event\":\"resumed\",\"id\":\"a\"}\xE3\x80\x80", true},
      {"done without trackedToSec", R"({"event":"done","id":"a","reason":"error"})", true},
      {"done with recoveries", R"({"event":"done","id":"a","reason":"error","recoveries":3})",
       true},
      {"error without id", R"({"error":1,"event":"error","code":"bad-request","message":"m"})",
       true},
      {"ready with maxObjects 4.0",
       R"({"event":"ready","protocol":1,"pid":7,"maxObjects":4.0,"policy":{}})", false},
      {"ready with a negative pid",
       R"({"event":"ready","protocol":1,"pid":-7,"maxObjects":4,"policy":{}})", false},
      {"pid above 32 bits", R"({"event":"pong","pid":4294967296})", false},
      {"pid at 32 bits", R"({"event":"pong","pid":4294967295})", true},
      {"trace", R"({"event":"trace","id":"a","rows":[]})", false},
      {"unknown kind", R"({"event":"hello"})", false},
      {"two objects", R"({"event":"resumed","id":"a"}{"event":"resumed","id":"a"})", false},
      {"id twice", R"({"event":"resumed","id":"a","id":"b"})", false},
      {"key twice in a nested object",
       R"({"event":"samples","id":"a","samples":[{"o":"p","t":1,"t":2,"x":0,"y":0,"w":1,"h":1,"c":1}]})",
       false},
      {"sample without c",
       R"({"event":"samples","id":"a","samples":[{"o":"p","t":1,"x":0,"y":0,"w":1,"h":1}]})",
       false},
      {"blank", "   ", false},
      {"broken", "{\"event\":", false},
      {"not an object", "[1,2]", false},
      {"missing reason", R"({"event":"ended","id":"a","object":"p","timeSec":1})", false},
      {"text where a number belongs", R"({"event":"warm","ms":"3"})", false},
      {"null required field", R"({"event":"throttled","id":"a","trackedToSec":null})", false},
      {"null optional field", R"({"event":"done","id":"a","reason":"x","trackedToSec":null})",
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_event(c.line).ok(), c.parses) << c.name;
}

TEST(TrackerEvents, BridgeFormPutsEventFirstAndDropsExtraKeys) {
  // The inputs have their keys shuffled to show that the output order comes from the event's type.
  // The policy is the exception and keeps its own order, b before a. Absent optional values such
  // as id, score or trackedToSec are written as null, while seeds, diag and recoveries are
  // dropped.
  const struct {
    const char* name;
    std::string line;
    std::string bridge;
  } cases[] = {
      {"started without seeds",
       R"({"seeds":[{"id":"p"}],"policy":{"b":1,"a":true},"objects":1,"rotated":false,"decodeHeight":0,"decodeWidth":0,"stride":2,"fps":25,"seedTimeSec":1.5,"id":"t","event":"started"})",
       R"({"event":"started","id":"t","seedTimeSec":1.5,"fps":25.0,"stride":2,"decodeWidth":0.0,"decodeHeight":0.0,"rotated":false,"objects":1,"policy":{"b":1,"a":true}})"},
      {"samples in row order",
       R"({"event":"samples","id":"t","samples":[{"o":"p","t":1.0000,"x":0.10000,"y":0.20000,"w":0.30000,"h":0.40000,"c":0.900}]})",
       R"({"event":"samples","id":"t","samples":[{"o":"p","t":1.0,"x":0.1,"y":0.2,"w":0.3,"h":0.4,"c":0.9}]})"},
      {"ended without diag",
       R"({"diag":{"q":1},"reason":"edge","timeSec":2,"object":"p","id":"t","event":"ended"})",
       R"({"event":"ended","id":"t","object":"p","timeSec":2.0,"reason":"edge"})"},
      {"throttled", R"({"event":"throttled","trackedToSec":21,"id":"t"})",
       R"({"event":"throttled","id":"t","trackedToSec":21.0})"},
      {"done without recoveries", R"({"event":"done","id":"a","reason":"error","recoveries":3})",
       R"({"event":"done","id":"a","reason":"error","trackedToSec":null})"},
      {"error without id", R"({"event":"error","code":"bad-request","message":"m"})",
       R"({"event":"error","id":null,"code":"bad-request","message":"m"})"},
      {"detect without roiSide",
       R"({"video":{"decodeWidth":0,"rotated":false,"durationSec":4,"fps":25,"height":720,"width":1280},"ms":3,"frameTimeSec":1,"box":{"h":0.2,"w":0.1,"y":0.3,"x":0.4},"method":"default-box","ok":false,"event":"detect"})",
       R"({"event":"detect","id":null,"ok":false,"method":"default-box","box":{"x":0.4,"y":0.3,"w":0.1,"h":0.2},"roiSide":null,"score":null,"frameTimeSec":1.0,"ms":3.0,"video":{"width":1280,"height":720,"fps":25.0,"durationSec":4.0,"rotated":false,"decodeWidth":0.0}})"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_event(c.line);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error().message;
    // Comparing text rather than JSON values makes a change in key order or from 25.0 to 25 fail.
    EXPECT_EQ(event_json(*parsed).dump(), c.bridge) << c.name;
  }
  // An event built in code rather than parsed, as for a crashed tracker, must get the same form,
  // with its missing time as null.
  const auto made = event_json(event::Done{"t", "crashed", std::nullopt});
  EXPECT_EQ(made.dump(), R"({"event":"done","id":"t","reason":"crashed","trackedToSec":null})");
}

TEST(TrackerEvents, DetectAnswerHasEveryKeyInItsOrder) {
  auto parsed = parse_event(
      R"({"event":"detect","id":"d","ok":true,"method":"person-detected","box":{"x":0.1,"y":0.2,"w":0.05,"h":0.2},"roiSide":0.25,"score":1.5,"frameTimeSec":0.96,"ms":12,"video":{"width":720,"height":1280,"fps":29.97,"durationSec":10,"rotated":true,"decodeWidth":960}})");
  ASSERT_TRUE(parsed);
  // std::get throws if the line was parsed as another kind of event, which also fails the test.
  const auto& result = std::get<event::Detect>(*parsed).result;
  // The result alone starts with its id; only the event form puts the event key in front.
  EXPECT_EQ(
      detect_result_json(result).dump(),
      R"({"id":"d","ok":true,"method":"person-detected","box":{"x":0.1,"y":0.2,"w":0.05,"h":0.2},"roiSide":0.25,"score":1.5,"frameTimeSec":0.96,"ms":12.0,"video":{"width":720,"height":1280,"fps":29.97,"durationSec":10.0,"rotated":true,"decodeWidth":960.0}})");
}

TEST(TrackingRequests, TrackValidationReportsTheFirstBrokenRule) {
  // NaN makes every ordered comparison false, so a check that only looks for values below a limit
  // would let it through.
  const auto nan = std::numeric_limits<double>::quiet_NaN();
  const auto box = NormBox{0.1, 0.1, 0.2, 0.2};
  // Forty characters of three bytes each make 120 bytes. The limit of 96 counts bytes, so this id
  // is too long although it has few characters.
  const std::string three_byte_chars = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\xE2\x82\xAC";
    return s;
  }();
  // Each change is applied to a fresh valid request. A start of -0.0 passes because it compares
  // equal to 0, and an end equal to the start is refused, as the range would be empty.
  const struct {
    const char* name;
    std::function<void(TrackArgs&)> change;
    const char* failure;  // nullptr: valid
  } cases[] = {
      {"no trackId", [](TrackArgs&) {}, nullptr},
      {"empty trackId", [](TrackArgs& a) { a.track_id = ""; }, "Invalid tracking id."},
      {"96 bytes", [](TrackArgs& a) { a.track_id = std::string(96, 'a'); }, nullptr},
      {"97 bytes", [](TrackArgs& a) { a.track_id = std::string(97, 'a'); }, "Invalid tracking id."},
      {"120 bytes in 40 characters", [&](TrackArgs& a) { a.track_id = three_byte_chars; },
       "Invalid tracking id."},
      {"start -0", [](TrackArgs& a) { a.start_sec = -0.0; }, nullptr},
      {"start -0.001", [](TrackArgs& a) { a.start_sec = -0.001; }, "Invalid tracking start time."},
      {"start NaN", [&](TrackArgs& a) { a.start_sec = nan; }, "Invalid tracking start time."},
      {"end at start", [](TrackArgs& a) { a.end_sec = a.start_sec; },
       "Tracking end must be after its start."},
      {"end infinite", [](TrackArgs& a) { a.end_sec = INFINITY; },
       "Tracking end must be after its start."},
      {"no objects", [](TrackArgs& a) { a.objects.clear(); }, "Tracking supports 1 to 4 objects."},
      {"five objects",
       [&](TrackArgs& a) {
         // Together with the object already in the request these make five, one above the limit.
         for (const char* id : {"b", "c", "d", "e"}) a.objects.push_back({id, box});
       },
       "Tracking supports 1 to 4 objects."},
      {"repeated id",
       [&](TrackArgs& a) {
         a.objects.push_back({"trk-1", box});
       },
       "Every tracking object needs a unique id."},
      {"empty id", [](TrackArgs& a) { a.objects[0].id = ""; },
       "Every tracking object needs a unique id."},
      {"bad box before a repeated id",
       [&](TrackArgs& a) {
         // Two rules are broken here, and the message must be about the box: the first object's
         // box is judged before the second object's id is found to repeat.
         a.objects[0].box.w = 0;
         a.objects.push_back({"trk-1", box});
       },
       "A tracking object has an invalid selection box."},
      {"x at -0.5", [](TrackArgs& a) { a.objects[0].box.x = -0.5; },
       "A tracking object has an invalid selection box."},
      {"box at its limits",
       [](TrackArgs& a) {
         // Sides may equal 1.5, but positions must stay strictly above -0.5, which the case before
         // this one refuses.
         a.objects[0].box = NormBox{-0.49, 1.49, 1.5, 1.5};
       },
       nullptr},
      {"h NaN", [&](TrackArgs& a) { a.objects[0].box.h = nan; },
       "A tracking object has an invalid selection box."},
  };
  for (const auto& c : cases) {
    auto args = one_object_track();
    c.change(args);
    const auto valid = validate(args);
    if (c.failure == nullptr) {
      EXPECT_TRUE(valid) << c.name << ": " << valid.error().message;
    } else {
      ASSERT_FALSE(valid) << c.name;
      EXPECT_EQ(valid.error().message, c.failure) << c.name;
    }
  }
}

TEST(TrackingRequests, DetectValidation) {
  // Both ends of the click range count as inside, so 0 and 1 pass. The row with time -1 and a
  // click at 5 breaks both rules and must report the time.
  const struct {
    DetectArgs args;
    const char* failure;
  } cases[] = {
      {{"/v", 0, {0, 0}}, nullptr},
      {{"/v", 2, {1, 1}}, nullptr},
      {{"/v", -1, {5, 5}}, "Invalid time for player detection."},
      {{"/v", INFINITY, {0.5, 0.5}}, "Invalid time for player detection."},
      {{"/v", 1, {1.0001, 0.5}}, "The click must be inside the video."},
      {{"/v", 1, {0.5, -0.01}}, "The click must be inside the video."},
  };
  for (const auto& c : cases) {
    const auto valid = validate(c.args);
    if (c.failure == nullptr) {
      EXPECT_TRUE(valid) << c.args.click.x;
    } else {
      ASSERT_FALSE(valid);
      EXPECT_EQ(valid.error().message, c.failure);
    }
  }
}

TEST(TrackingRequests, ArgumentsThatCannotBeRead) {
  // Messages are compared word for word. A missing field is named without its path, so a box
  // without h gives just `h`. For strideOverride, -1 is a wrong value of the right type, while 1.5
  // is a wrong type.
  const struct {
    const char* request;
    const char* description;
  } track_cases[] = {
      {R"({"startSec":0,"objects":[]})", "missing field `video`"},
      {R"({"video":"/v","startSec":"0","objects":[]})", "invalid type: string \"0\", expected f64"},
      {R"({"video":"/v","startSec":0,"objects":{}})", "invalid type: map, expected a sequence"},
      {R"({"video":"/v","startSec":0,"objects":[{"id":"a","box":{"x":0,"y":0,"w":1}}]})",
       "missing field `h`"},
      {R"({"video":"/v","startSec":0,"objects":[],"strideOverride":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"video":"/v","startSec":0,"objects":[],"strideOverride":1.5})",
       "invalid type: floating point `1.5`, expected u32"},
  };
  for (const auto& c : track_cases) {
    const auto read = read_track_args(json::parse(c.request));
    ASSERT_FALSE(read) << c.request;
    EXPECT_EQ(read.error().message, c.description);
  }
  const auto detect =
      read_detect_args(json::parse(R"({"video":"/v","timeSec":1,"click":{"x":1}})"));
  ASSERT_FALSE(detect);
  EXPECT_EQ(detect.error().message, "missing field `y`");

  // Reading checks only shape and types: the unknown key is ignored, a null end reads as unset,
  // and the policy may be any JSON, here an array, which is kept as it came.
  const auto full = read_track_args(json::parse(
      R"({"trackId":"t","video":"/v","startSec":1,"endSec":null,"lookaheadSec":3,"objects":[{"id":"a","box":{"x":0,"y":0,"w":1,"h":1}}],"policy":[1],"strideOverride":4,"extra":true})"));
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(full->track_id, "t");
  EXPECT_FALSE(full->end_sec);
  EXPECT_EQ(full->lookahead_sec, 3);
  EXPECT_EQ(full->policy->dump(), "[1]");
  EXPECT_EQ(full->stride_override, 4u);
}

TEST(TrackerText, WhiteSpaceTrimming) {
  // The run at the front includes U+2028 and the one at the back U+0085, both white space outside
  // ASCII. The space between x and y is kept.
  EXPECT_EQ(trim_white_space(" \t\xE2\x80\xA8x y\xC2\x85\r\n"), "x y");
  // Only the end is trimmed, here a space and U+2000; the two leading spaces stay.
  EXPECT_EQ(trim_trailing_white_space("  x \xE2\x80\x80"), "  x");
  // The euro sign begins with the same byte, E2, as U+2028 and U+2000, so trimming has to compare
  // whole characters and not single bytes.
  EXPECT_EQ(trim_white_space("\xE2\x82\xAC"), "\xE2\x82\xAC");  // the euro sign stays
  EXPECT_EQ(trim_white_space("   "), "");
}

}  // namespace
