/*
 * Drives a tracker process from outside, sending commands as JSON lines and checking the event
 * lines that come back. Each test starts its own TrackerPipe and takes the ready event first,
 * since later reads rely on nothing being left ahead of them. Detect commands get one answer each,
 * while a track sends a stream from started to done, which the tests collect up to a chosen event.
 * A short lookahead is used to hold a track in the throttled state, where it stays alive for as
 * long as a test needs it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "support/run_program.hpp"
#include "tracker/clip_fixtures.hpp"
#include "tracker/tracker_pipe.hpp"

namespace {

using nlohmann::json;

// One short clip shared by the tests that need a video.
const clips::Clip& walkClip() {
  // The clip is made on first use and kept for the rest of the run, so tests that need no video
  // don't pay for it. It is 4 s long with two players, which is what the end times and object
  // counts in the tests rest on.
  static clips::Clip clip = [] {
    match_clip::Spec s;
    s.seconds = 4;
    s.players = {match_clip::Player{0, 7, 0.9, 0.72, 0.1, 0.0, 0.2, 0},
                 match_clip::Player{1, 5, 1.5, 0.6, -0.05, 0.0, 0.18, 0}};
    return clips::make("walk", s);
  }();
  return clip;
}

// Boxes come from the clip's known positions in the frame for t, so a track starts exactly on its
// players. The ids are p0, p1 and so on in player order, and count may not exceed the number of
// players in the clip.
json objectsAt(const clips::Clip& clip, double t, size_t count) {
  json objects = json::array();
  for (size_t p = 0; p < count; ++p)
    objects.push_back({{"id", "p" + std::to_string(p)},
                       {"box", clips::boxJson(clip.truth.boxes[clips::frameAt(clip, t)][p])}});
  return objects;
}

// The default lookahead of 60 s is far longer than the clip, so such a track is never throttled
// and runs to its end. Tests that want it to pause pass a small value instead.
json trackCommand(const std::string& id, double lookahead = 60) {
  return {{"cmd", "track"},
          {"id", id},
          {"video", walkClip().path},
          {"startSec", 0.0},
          {"lookaheadSec", lookahead},
          {"objects", objectsAt(walkClip(), 0, 2)}};
}

bool isDone(const json& e) { return isEvent(e, "done"); }

using testing_support::ffmpeg;

TEST(Protocol, ReadyComesFirst) {
  TrackerPipe tracker;
  auto ready = tracker.event();
  ASSERT_TRUE(ready);
  EXPECT_EQ((*ready)["event"], "ready");
  EXPECT_EQ((*ready)["protocol"], 1);
  EXPECT_EQ((*ready)["maxObjects"], 4);
  EXPECT_TRUE((*ready)["pid"].is_number_unsigned());
  EXPECT_EQ((*ready)["policy"].size(), 60u);
  EXPECT_EQ((*ready)["policy"]["duplicateSamples"], 3);
  tracker.send(R"({"cmd":"ping"})");
  auto pong = tracker.event();
  ASSERT_TRUE(pong);
  // The whole object is compared, so an extra field in the answer fails too. The equal pid shows
  // that the process that said ready is the one answering.
  EXPECT_EQ(*pong, json({{"event", "pong"}, {"pid", (*ready)["pid"]}}));
}

TEST(Protocol, MalformedAndUnknownLinesAnswerAnErrorAndTheLoopGoesOn) {
  struct Case {
    const char* line;
    const char* message;
  };
  // The cases follow the order of the checks: first that the line is one JSON object, then a known
  // command, then the fields and their types, then the ranges. A click of "0.5" as text therefore
  // counts as a missing field, while the number 1.2 gets as far as the range message. For a track
  // the number of objects is checked before their ids and boxes, so five bare numbers are answered
  // with the limit of four.
  const Case cases[] = {
      {"", "not a JSON object"},
      {"[1,2]", "not a JSON object"},
      {"42", "not a JSON object"},
      {"{\"cmd\":", "not a JSON object"},
      {"{\"cmd\":\"ping\"} {\"cmd\":\"ping\"}", "not a JSON object"},
      {"{\"x\":1}", "unknown cmd (none)"},
      {"{\"cmd\":7}", "unknown cmd (none)"},
      {"{\"cmd\":\"zap\"}", "unknown cmd zap"},
      {"{\"cmd\":\"detect\",\"id\":\"d\"}", "detect needs video, timeSec and click{x,y}"},
      {"{\"cmd\":\"detect\",\"id\":\"d\",\"video\":\"/"
       "v.mp4\",\"timeSec\":1,\"click\":{\"x\":\"0.5\",\"y\":0.5}}",
       "detect needs video, timeSec and click{x,y}"},
      {"{\"cmd\":\"detect\",\"id\":\"d\",\"video\":\"/"
       "v.mp4\",\"timeSec\":1,\"click\":{\"x\":1.2,\"y\":0.5}}",
       "click must be normalized 0..1"},
      {"{\"cmd\":\"track\",\"id\":\"t\"}", "track needs id, video, startSec and objects"},
      {"{\"cmd\":\"track\",\"video\":\"/v\",\"startSec\":0,\"objects\":[]}",
       "track needs id, video, startSec and objects"},
      {"{\"cmd\":\"track\",\"id\":\"t\",\"video\":\"/v\",\"startSec\":0,\"objects\":[]}",
       "track supports 1 to 4 objects"},
      {"{\"cmd\":\"track\",\"id\":\"t\",\"video\":\"/v\",\"startSec\":0,\"objects\":[1,2,3,4,5]}",
       "track supports 1 to 4 objects"},
      {"{\"cmd\":\"track\",\"id\":\"t\",\"video\":\"/v\",\"startSec\":0,\"objects\":["
       "{\"id\":\"a\",\"box\":{\"x\":0,\"y\":0,\"w\":0.1,\"h\":0.1}},"
       "{\"id\":\"a\",\"box\":{\"x\":0,\"y\":0,\"w\":0.1,\"h\":0.1}}]}",
       "every object needs a unique id and a valid normalized box"},
      {"{\"cmd\":\"track\",\"id\":\"t\",\"video\":\"/v\",\"startSec\":0,\"objects\":["
       "{\"id\":\"a\",\"box\":{\"x\":0,\"y\":0,\"w\":0,\"h\":0.1}}]}",
       "every object needs a unique id and a valid normalized box"},
      {"{\"cmd\":\"track\",\"id\":\"t\",\"video\":\"/v\",\"startSec\":0,\"objects\":["
       "{\"id\":\"a\",\"box\":{\"x\":-0.5,\"y\":0,\"w\":0.1,\"h\":0.1}}]}",
       "every object needs a unique id and a valid normalized box"},
  };
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  for (const Case& c : cases) {
    ASSERT_TRUE(tracker.send(std::string(c.line)));
    auto e = tracker.event();
    ASSERT_TRUE(e) << c.line;
    EXPECT_EQ((*e)["event"], "error") << c.line;
    EXPECT_EQ((*e)["code"], "bad-request") << c.line;
    EXPECT_EQ((*e)["message"], c.message) << c.line;
    // An error carries the id back if the line was a command that had one. The plain text search
    // is good enough here because every line with an id inside its objects has one of its own as
    // well.
    bool hasId = std::string(c.line).find("\"id\":\"") != std::string::npos &&
                 std::string(c.line).find("\"cmd\":\"") != std::string::npos;
    EXPECT_EQ(e->contains("id"), hasId) << c.line;
  }
  tracker.send(R"({"cmd":"ping"})");
  auto pong = tracker.event();
  ASSERT_TRUE(pong);
  EXPECT_EQ((*pong)["event"], "pong");
  // Neither playhead nor cancel without a job answers anything.
  tracker.send(R"({"cmd":"playhead","timeSec":3})");
  tracker.send(R"({"cmd":"cancel","id":"none"})");
  tracker.send(R"({"cmd":"ping"})");
  pong = tracker.event();
  ASSERT_TRUE(pong);
  EXPECT_EQ((*pong)["event"], "pong");
}

TEST(Protocol, MissingVideosAndFramesAnswerTheirCodes) {
  // This file exists but holds only text, so it gets past the check for a missing file and must
  // fail when a video track is looked for.
  std::string notVideo = std::filesystem::temp_directory_path() / "quorvane-tracker-not-video.txt";
  { std::ofstream(notVideo) << "plain text"; }
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  struct Case {
    json cmd;
    const char* code;
    const char* message;
    bool done;
  };
  json box = {{"x", 0.4}, {"y", 0.4}, {"w", 0.05}, {"h", 0.2}};
  json click = {{"x", 0.5}, {"y", 0.5}};
  // The extra braces around each object matter: nlohmann::json turns a list of name and value
  // pairs into an object, and one more level makes it an array of one object. The time of 99 s
  // lies far beyond the 4 s clip, so the file opens well and only the decoding fails.
  const Case cases[] = {
      {{{"cmd", "detect"},
        {"id", "d1"},
        {"video", "/nonexistent/clip.mp4"},
        {"timeSec", 1},
        {"click", click}},
       "open-failed",
       "video file not found",
       false},
      {{{"cmd", "detect"}, {"id", "d2"}, {"video", notVideo}, {"timeSec", 1}, {"click", click}},
       "open-failed",
       "no readable video track",
       false},
      {{{"cmd", "detect"},
        {"id", "d3"},
        {"video", walkClip().path},
        {"timeSec", 99},
        {"click", click}},
       "decode-failed",
       "could not decode a frame at that time",
       false},
      {{{"cmd", "track"},
        {"id", "t1"},
        {"video", "/nonexistent/clip.mp4"},
        {"startSec", 0},
        {"objects", {{{"id", "a"}, {"box", box}}}}},
       "open-failed",
       "video file not found",
       true},
      {{{"cmd", "track"},
        {"id", "t2"},
        {"video", walkClip().path},
        {"startSec", 99},
        {"objects", {{{"id", "a"}, {"box", box}}}}},
       "decode-failed",
       "could not decode the seed frame",
       true},
  };
  for (const Case& c : cases) {
    tracker.send(c.cmd);
    auto e = tracker.event();
    ASSERT_TRUE(e) << c.cmd.dump();
    EXPECT_EQ(
        *e,
        json({{"event", "error"}, {"id", c.cmd["id"]}, {"code", c.code}, {"message", c.message}}));
    // A failed track still ends with done, so a client can wait for that one event whatever
    // happens. A failed detect has the error as its only answer. This done has no trackedToSec, as
    // no tracking took place.
    if (c.done) {
      auto done = tracker.event();
      ASSERT_TRUE(done);
      EXPECT_EQ(*done, json({{"event", "done"}, {"id", c.cmd["id"]}, {"reason", "error"}}));
    }
  }
  std::filesystem::remove(notVideo);
}

TEST(Protocol, TrackRunsToTheEndOfTheRangeInOrder) {
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  json cmd = trackCommand("range");
  cmd["endSec"] = 1.0;
  cmd["traceVerify"] = true;  // without "trace" no trace rows are written
  // One override of each kind: a plain number, a fraction for a switch that is cut to 0, a value
  // the report leaves out, an unknown name, and a number given as text. The last two must not stop
  // the job, and cutDistance keeps its default of 0.35.
  cmd["policy"] = {{"confidenceMin", 0.5},
                   {"idEnabled", 0.9},
                   {"recoveryMaxCount", 5},
                   {"unknownKey", 1},
                   {"cutDistance", "0.1"}};
  tracker.send(cmd);
  auto events = tracker.until(isDone);
  ASSERT_FALSE(events.empty());
  const json& started = events.front();
  ASSERT_EQ(started["event"], "started");
  EXPECT_EQ(started["id"], "range");
  EXPECT_EQ(started["stride"], 1);
  EXPECT_EQ(started["objects"], 2);
  EXPECT_EQ(started["fps"], 25.0);
  EXPECT_EQ(started["rotated"], false);
  EXPECT_EQ(started["policy"]["confidenceMin"], 0.5);
  EXPECT_EQ(started["policy"]["idEnabled"], 0);
  EXPECT_EQ(started["policy"]["cutDistance"], 0.35);
  EXPECT_NEAR(started["policy"]["frameAspect"].get<double>(), 16.0 / 9, 1e-9);
  ASSERT_EQ(started["seeds"].size(), 2u);
  EXPECT_EQ(started["seeds"][0]["snapped"], false);

  const json& done = events.back();
  EXPECT_EQ(done["reason"], "end-of-range");
  EXPECT_NEAR(done["trackedToSec"].get<double>(), 1.0, 1e-6);
  EXPECT_TRUE(done["recoveries"].is_number_integer());
  // Both maps are keyed by object id and filled in the order the events arrive, so a sample that
  // comes after its object's ended event is noticed at once.
  std::map<std::string, double> lastSample, endedAt;
  int stepByStepLines = 0;
  for (const auto& e : events) {
    if (isEvent(e, "samples")) {
      EXPECT_FALSE(e["samples"].empty());
      // Both objects have a row for the same time, so distinct times are counted and not rows: six
      // steps can mean twelve rows.
      std::set<double> steps;
      for (const auto& s : e["samples"]) {
        EXPECT_FALSE(endedAt.count(s["o"])) << "a sample after its object ended";
        lastSample[s["o"]] = s["t"];
        steps.insert(s["t"].get<double>());
      }
      // Batches are bounded by steps and by time, so a slow machine only makes them smaller.
      EXPECT_LE(steps.size(), 6u) << "a batch holds at most six steps";
      // A batch is judged by its earliest step. At 25 frames per second the steps before 0.2 s are
      // 0, 0.04, 0.08, 0.12 and 0.16, which gives the five lines expected after the loop.
      if (!steps.empty() && *steps.begin() < 0.2) {
        EXPECT_EQ(steps.size(), 1u) << "the first 0.2 s go out step by step";
        ++stepByStepLines;
      }
    }
    if (isEvent(e, "ended")) {
      EXPECT_EQ(e["reason"], "clip-end");
      EXPECT_FALSE(e.contains("diag"));
      endedAt[e["object"]] = e["timeSec"];
    }
  }
  EXPECT_EQ(stepByStepLines, 5) << "the first 0.2 s go out step by step";
  for (const char* id : {"p0", "p1"}) {
    ASSERT_TRUE(endedAt.count(id)) << id;
    // The end time is the first moment without a box, so an object's samples cover the time up to
    // it with no gap.
    EXPECT_NEAR(endedAt[id], lastSample[id] + 0.04, 1e-6)
        << "clip-end is one step after the last sample";
  }
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // for a prefix.
  for (const auto& l : tracker.lines()) EXPECT_NE(l.rfind("{\"event\":\"trace\"", 0), 0u) << l;
  // Sample rows come from the fixed template.
  std::string firstSamples;
  for (const auto& l : tracker.lines())
    if (l.rfind("{\"event\":\"samples\"", 0) == 0) {
      firstSamples = l;
      break;
    }
  // The raw line is compared because parsing would lose what matters here: the order of the keys
  // and the four decimals of 0.0000.
  EXPECT_EQ(
      firstSamples.rfind(
          "{\"event\":\"samples\",\"id\":\"range\",\"samples\":[{\"o\":\"p0\",\"t\":0.0000,\"x\":",
          0),
      0u)
      << firstSamples;
}

TEST(Protocol, TraceRowsOnlyWhenAsked) {
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  json cmd = trackCommand("traced");
  cmd["endSec"] = 0.5;
  // The switch is given as text here and has to count as on, unlike policy values, where text is
  // ignored.
  cmd["trace"] = "1";
  tracker.send(cmd);
  auto events = tracker.until(isDone);
  int rows = 0;
  for (const auto& e : events)
    if (isEvent(e, "trace"))
      for (const auto& r : e["rows"]) {
        EXPECT_TRUE(r["o"] == "p0" || r["o"] == "p1") << r.dump();
        EXPECT_TRUE(r.contains("t"));
        ++rows;
      }
  // The range up to 0.5 s holds 12 steps after the seed, the last at 0.48, for each of two
  // objects. More rows are allowed, so the bound is a lower one.
  EXPECT_GE(rows, 2 * 12) << "a detail row per object and step";
}

TEST(Protocol, ThrottledUntilThePlayheadMovesAndCancelledWhileWaiting) {
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  // With the playhead still at the start, a lookahead of 1 s lets the track go as far as 1.0 and
  // no further.
  tracker.send(trackCommand("slow", 0.2));  // raised to 1 s
  auto events = tracker.until([](const json& e) { return isEvent(e, "throttled") || isDone(e); });
  ASSERT_TRUE(isEvent(events.back(), "throttled")) << events.back().dump();
  EXPECT_NEAR(events.back()["trackedToSec"].get<double>(), 1.0, 1e-6);
  // A client that stops reading at throttled must already have every sample up to trackedToSec, so
  // the samples have to come just before it.
  EXPECT_TRUE(isEvent(events[events.size() - 2], "samples")) << "samples are flushed first";
  tracker.send(R"({"cmd":"ping"})");
  auto pong = tracker.event();
  ASSERT_TRUE(pong && isEvent(*pong, "pong")) << "the reading thread answers while a job waits";
  tracker.send(R"({"cmd":"playhead","timeSec":0.5})");
  events = tracker.until([](const json& e) { return isEvent(e, "throttled") || isDone(e); });
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), json({{"event", "resumed"}, {"id", "slow"}}));
  // The playhead at 0.5 plus 1 s allows tracking up to 1.5. Frames are 0.04 s apart and the next
  // one would be at 1.52, so the track stops at 1.48.
  EXPECT_NEAR(events.back()["trackedToSec"].get<double>(), 1.48, 1e-6);
  tracker.send(R"({"cmd":"cancel","id":"other"})");
  tracker.send(R"({"cmd":"cancel","id":"slow"})");
  auto done = tracker.event();
  ASSERT_TRUE(done);
  EXPECT_EQ((*done)["event"], "done");
  EXPECT_EQ((*done)["reason"], "cancelled");
  EXPECT_NEAR((*done)["trackedToSec"].get<double>(), 1.48, 1e-6);
}

TEST(Protocol, ANewTrackCancelsTheRunningOneFirst) {
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  // The first track has to be held at its limit. With a long lookahead it might reach the end of
  // the clip before the second command arrives, and would then end for another reason than being
  // cancelled.
  tracker.send(trackCommand("first", 1));
  tracker.until([](const json& e) { return isEvent(e, "throttled"); });
  tracker.send(trackCommand("second", 1));
  auto events = tracker.until([](const json& e) { return isEvent(e, "started"); });
  ASSERT_GE(events.size(), 2u);
  // The old job's done must come directly before the new job's started, so that a client never
  // sees two tracks open at once. The time of 1.0 is where the first track was waiting.
  EXPECT_EQ(events[events.size() - 2], json({{"event", "done"},
                                             {"id", "first"},
                                             {"reason", "cancelled"},
                                             {"trackedToSec", 1.0},
                                             {"recoveries", 0}}));
  EXPECT_EQ(events.back()["id"], "second");
  // Without an id the cancel applies to whatever track is running. Samples of the second track may
  // come before its done, so the events are collected up to that one and only the last is looked
  // at.
  tracker.send(R"({"cmd":"cancel"})");
  auto done = tracker.until(isDone);
  EXPECT_EQ(done.back()["id"], "second");
  EXPECT_EQ(done.back()["reason"], "cancelled");
}

TEST(Protocol, ShutdownAndClosedInputEndTheProcess) {
  // Both ways out are tried on a waiting track: the command, and the end of the input as when the
  // client closes its side. Either must wake the job, let it report that it was cancelled and end
  // with status 0.
  for (bool viaCommand : {true, false}) {
    TrackerPipe tracker;
    ASSERT_TRUE(tracker.event());
    tracker.send(trackCommand("running", 1));
    tracker.until([](const json& e) { return isEvent(e, "throttled"); });
    if (viaCommand)
      tracker.send(R"({"cmd":"shutdown"})");
    else
      tracker.closeInput();
    // A throttled track never ends by itself, so the output closes only if the process ends.
    auto rest = tracker.until([](const json&) { return false; });
    // The read above came back only because the output had closed, so no more waiting time is
    // given here.
    EXPECT_TRUE(tracker.closesWithin(0)) << viaCommand;
    ASSERT_FALSE(rest.empty()) << viaCommand;
    EXPECT_EQ(rest.back()["reason"], "cancelled") << viaCommand;
    EXPECT_EQ(tracker.exitStatus(), 0) << viaCommand;
  }
}

TEST(Protocol, AnOrphanedTrackerExits) {
  TrackerPipe tracker(true);
  auto ready = tracker.event();
  ASSERT_TRUE(ready);
  tracker.send(trackCommand("orphaned", 1));
  // The track is brought to a standstill first, so the tracker has to notice the loss of its
  // parent while a job is waiting. No command tells it, which is why the check below allows a few
  // seconds.
  tracker.until([](const json& e) { return isEvent(e, "throttled"); });
  tracker.orphan();
  EXPECT_TRUE(tracker.closesWithin(4)) << "the tracker noticed its parent had gone";
}

TEST(Protocol, DetectsShareTheDecodedFrameAndRunInOrder) {
  std::string log = std::filesystem::temp_directory_path() /
                    ("quorvane-tracker-log-" + std::to_string(getpid()) + ".txt");
  TrackerPipe tracker(false, log);
  ASSERT_TRUE(tracker.event());
  // The warmup goes in first and its answer is read first, although the detects are sent without
  // waiting for it. Commands are therefore answered in the order they were sent.
  tracker.send(R"({"cmd":"warmup"})");
  json click = {{"x", 0.5}, {"y", 0.5}};
  for (const char* id : {"a", "b"})
    tracker.send(json{{"cmd", "detect"},
                      {"id", id},
                      {"video", walkClip().path},
                      {"timeSec", 0.5},
                      {"click", click}});
  // This one has no id, and its answer must not make one up. Neither 0.04 nor 1.5 can be used as a
  // search side, so the answer falls back to the default box but still counts as ok.
  tracker.send(json{{"cmd", "detect"},
                    {"video", walkClip().path},
                    {"timeSec", 0.5},
                    {"click", click},
                    {"roiSides", {0.04, 1.5}}});
  auto warm = tracker.event();
  ASSERT_TRUE(warm);
  EXPECT_EQ((*warm)["event"], "warm");
  EXPECT_TRUE((*warm)["ms"].is_number());
  std::vector<json> answers;
  for (int i = 0; i < 3; ++i) answers.push_back(tracker.event().value_or(json()));
  EXPECT_EQ(answers[0]["id"], "a");
  EXPECT_EQ(answers[1]["id"], "b");
  EXPECT_FALSE(answers[2].contains("id"));
  EXPECT_EQ(answers[2]["method"], "default-box") << "no usable search side";
  for (const auto& a : answers) {
    EXPECT_EQ(a["event"], "detect");
    EXPECT_EQ(a["ok"], true);
    EXPECT_EQ(a["video"]["fps"], 25.0);
    EXPECT_EQ(a["video"]["rotated"], false);
    EXPECT_EQ(a["video"]["decodeWidth"], 0.0);
    // Frames start every 0.04 s, so the one at 0.48 stays on screen until 0.52 and is the right
    // one for 0.5.
    EXPECT_NEAR(a["frameTimeSec"].get<double>(), 0.48, 1e-6) << "the frame on screen at 0.5 s";
  }
  // A track seeded at the same time takes the frame from the cache too.
  json track = trackCommand("seeded", 1);
  track["startSec"] = 0.5;
  tracker.send(track);
  auto started = tracker.event();
  ASSERT_TRUE(started);
  EXPECT_EQ((*started)["event"], "started");
  EXPECT_NEAR((*started)["seedTimeSec"].get<double>(), 0.48, 1e-6);
  tracker.send(R"({"cmd":"shutdown"})");
  // Waiting for the process to end comes before reading the log, so that everything it wrote is
  // there to be counted.
  EXPECT_EQ(tracker.exitStatus(), 0);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t misses = 0;
  for (size_t at = text.find("(cache miss)"); at != std::string::npos;
       at = text.find("(cache miss)", at + 1))
    ++misses;
  // Three detects and a track asked for the same moment, and only the first of them may have
  // decoded it.
  EXPECT_EQ(misses, 1u) << text;
  EXPECT_NE(text.find("[tracker] detect id=a resolved after "), std::string::npos);
  std::filesystem::remove(log);
}

// The search goes on one character after each hit, so overlapping hits would count separately:
// "aa" is found twice in "aaa". The log phrases it is used for can't overlap themselves.
size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(Protocol, ClicksOnOneVideoKeepItsDecoderUntilTheFileChanges) {
  std::string dir = std::filesystem::temp_directory_path() /
                    ("quorvane-tracker-kept-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string video = dir + "/match.mp4", log = dir + "/log.txt";
  // The size is the only thing that differs between the two versions of the file, so the width in
  // an answer tells which contents it was decoded from. A key frame comes at least every 25
  // frames, or once a second, so the jumps between the clicks cross several.
  auto make = [&](const char* size) {
    return ffmpeg({"-f", "lavfi", "-i", std::string("testsrc=size=") + size + ":rate=25:duration=3",
                   "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p", video});
  };
  ASSERT_TRUE(make("320x180"));
  TrackerPipe tracker(false, log);
  ASSERT_TRUE(tracker.event());
  // Each call sends one detect and reads one answer, so the calls can't overlap. A missing answer
  // becomes a null value here and is caught by the check of the event name at the caller.
  auto detectAt = [&](double t) {
    tracker.send(json{{"cmd", "detect"},
                      {"id", "k"},
                      {"video", video},
                      {"timeSec", t},
                      {"click", {{"x", 0.5}, {"y", 0.5}}}});
    return tracker.event().value_or(json());
  };
  // Forwards, back across key frames and forwards again: always the frame on screen.
  struct Case {
    double t, frame;
  };
  // Each expected time is the last multiple of 0.04 not after the click: 2.3 falls between 2.28
  // and 2.32. The four times differ, so each needs a frame of its own and none can come from the
  // cache.
  for (Case c : {Case{2.3, 2.28}, Case{0.5, 0.48}, Case{1.02, 1.0}, Case{2.9, 2.88}}) {
    json e = detectAt(c.t);
    ASSERT_EQ(e.value("event", ""), "detect") << c.t << " " << e.dump();
    EXPECT_NEAR(e["frameTimeSec"].get<double>(), c.frame, 1e-6) << c.t;
    EXPECT_EQ(e["video"]["width"], 320) << c.t;
  }
  // The same name with other contents is another video.
  std::filesystem::remove(video);
  ASSERT_TRUE(make("256x144"));
  // The time 1.02 was asked for before on the same path. A frame cached under path and time alone
  // would be given again, with the old width of 320.
  json e = detectAt(1.02);
  ASSERT_EQ(e.value("event", ""), "detect") << e.dump();
  EXPECT_EQ(e["video"]["width"], 256);
  EXPECT_NEAR(e["frameTimeSec"].get<double>(), 1.0, 1e-6);
  tracker.send(R"({"cmd":"shutdown"})");
  EXPECT_EQ(tracker.exitStatus(), 0);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Four clicks on the first contents and one on the second make five decoded frames, yet only two
  // decoders: the kept one has to serve jumps backwards too.
  EXPECT_EQ(countOf(text, "(cache miss)"), 5u) << text;
  EXPECT_EQ(countOf(text, "opened a decoder"), 2u) << "one per file contents\n" << text;
  std::filesystem::remove_all(dir);
}

TEST(Protocol, PhoneAndLargeVideosReportTheirDisplayedAndDecodeSizes) {
  auto dir = std::filesystem::temp_directory_path() /
             ("quorvane-tracker-sizes-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string plain = dir / "plain.mp4", phone = dir / "phone.mp4", large = dir / "large.mp4";
  ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=1", "-c:v", "libx264",
                      "-preset", "ultrafast", "-pix_fmt", "yuv420p", plain}));
  // The stream is copied as it is and only the rotation mark is added, so the stored picture
  // remains 640x360 and the tracker itself has to swap the sides.
  ASSERT_TRUE(ffmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", phone}));
  ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=2000x1126:r=30:d=0.3", "-c:v", "libx264",
                      "-preset", "ultrafast", "-pix_fmt", "yuv420p", large}));
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  json click = {{"x", 0.5}, {"y", 0.5}};
  tracker.send(json{
      {"cmd", "detect"}, {"id", "phone"}, {"video", phone}, {"timeSec", 0.5}, {"click", click}});
  tracker.send(json{
      {"cmd", "detect"}, {"id", "large"}, {"video", large}, {"timeSec", 0.1}, {"click", click}});
  auto a = tracker.event(), b = tracker.event();
  ASSERT_TRUE(a && b);
  // Width and height are those of the upright picture, 360x640. A decodeWidth of 0 is reported for
  // this small video, while the large one below gets 1280.
  EXPECT_EQ((*a)["video"], json({{"width", 360},
                                 {"height", 640},
                                 {"fps", 30.0},
                                 {"durationSec", 1.0},
                                 {"rotated", true},
                                 {"decodeWidth", 0.0}}));
  EXPECT_EQ((*b)["video"]["width"], 2000);
  EXPECT_EQ((*b)["video"]["decodeWidth"], 1280.0);

  tracker.send(json{
      {"cmd", "track"},
      {"id", "p"},
      {"video", phone},
      {"startSec", 0.2},
      {"endSec", 0.5},
      {"objects", {{{"id", "a"}, {"box", {{"x", 0.4}, {"y", 0.4}, {"w", 0.1}, {"h", 0.1}}}}}}});
  auto events = tracker.until(isDone);
  ASSERT_FALSE(events.empty());
  const json& started = events.front();
  ASSERT_EQ(started["event"], "started");
  EXPECT_EQ(started["rotated"], true);
  // The aspect in the policy follows the picture as shown, 360 / 640, and not the stored 16:9;
  // distances across and down would otherwise be weighed wrongly.
  EXPECT_NEAR(started["policy"]["frameAspect"].get<double>(), 9.0 / 16, 1e-9);
  EXPECT_EQ(started["seeds"][0]["snapped"], false) << "no seed fit on a turned picture";
  // No endSec is given, so this track runs to the end of the 0.3 s video, well inside the default
  // lookahead, and done comes without any playhead command.
  tracker.send(json{
      {"cmd", "track"},
      {"id", "l"},
      {"video", large},
      {"startSec", 0.0},
      {"objects", {{{"id", "a"}, {"box", {{"x", 0.4}, {"y", 0.4}, {"w", 0.1}, {"h", 0.1}}}}}}});
  events = tracker.until(isDone);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["decodeWidth"], 1280.0);
  // Scaling 2000 to 1280 makes a height of 1126 * 0.64 = 720.64, which is reported as 720.
  EXPECT_EQ(events.front()["decodeHeight"], 720.0);
  EXPECT_EQ(events.back()["event"], "done");
  std::filesystem::remove_all(dir);
}

}  // namespace
