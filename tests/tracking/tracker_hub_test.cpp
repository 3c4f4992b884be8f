#include "tracking/tracker_hub.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "tracking_doubles.hpp"

namespace {

using namespace tracking;
using tracking_doubles::FakeIo;
using tracking_doubles::FakeSpawner;
using tracking_doubles::RecordingSink;

protocol::TrackArgs track_request(std::string id) {
  protocol::TrackArgs args;
  args.track_id = std::move(id);
  args.video = "/v.mp4";
  args.objects = {{"p1", {0.1, 0.1, 0.2, 0.2}}};
  return args;
}

// The id is pasted in without JSON escaping, so it must hold no quotes or backslashes.
std::string detect_line(const std::string& id, bool ok = true) {
  return R"({"event":"detect","id":")" + id + R"(","ok":)" + (ok ? "true" : "false") +
         R"(,"method":"default-box","box":{"x":0.1,"y":0.1,"w":0.1,"h":0.2},"frameTimeSec":1,"ms":2,"video":{"width":64,"height":48,"fps":25,"durationSec":2,"rotated":false,"decodeWidth":0}})";
}

// Looks without blocking, so a detect that is still open reads as "waiting" instead of hanging the
// test. A ready future is used up by get(), after which it must not be asked again; while it is
// waiting, repeated calls are fine.
std::string outcome(std::future<DetectReply>& answer) {
  if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return "waiting";
  try {
    auto reply = answer.get();
    return reply ? "ok " + reply->method + (reply->ok ? "" : " not-ok")
                 : "failed " + reply.error().message;
  } catch (const std::future_error&) {
    // A promise destroyed without a value leaves broken_promise behind, which get() throws. That
    // is how a dropped slot differs from one answered with an error.
    return "closed";
  }
}

// A hub with a running stand-in, tracks t1 and t2 and a waiting detect d1.
struct Routed {
  FakeSpawner spawner;
  TrackerHub hub;
  std::shared_ptr<RecordingSink> t1 = std::make_shared<RecordingSink>();
  std::shared_ptr<RecordingSink> t2 = std::make_shared<RecordingSink>();
  std::future<DetectReply> d1;
  std::future<void> t1_waiter;

  Routed() {
    EXPECT_TRUE(hub.start_track(track_request("t1"), t1, spawner.spawner()));
    EXPECT_TRUE(hub.start_track(track_request("t2"), t2, spawner.spawner()));
    // The detect slot and the waiter are inserted by hand, so no detect command is written and the
    // test keeps both futures.
    auto state = hub.lock();
    std::promise<DetectReply> slot;
    d1 = slot.get_future();
    state->pending.emplace("d1", std::move(slot));
    std::promise<void> waiter;
    t1_waiter = waiter.get_future();
    state->tracks.at("t1").waiters.push_back(std::move(waiter));
  }
};

TEST(TrackerHub, RoutesEachLineToTheRequestItNames) {
  // What goes in is what the tracker prints; the _bridge string is what the sink must record. The
  // two differ in number format because a line is read into typed fields and written anew:
  // seedTimeSec 0 becomes 0.0 and 0.0400 becomes 0.04, while the count `objects` stays 1.
  const std::string started_t1 =
      R"({"event":"started","id":"t1","seedTimeSec":0,"fps":25,"stride":1,"decodeWidth":0,"decodeHeight":0,"rotated":false,"objects":1,"policy":{}})";
  const std::string started_t1_bridge =
      R"({"event":"started","id":"t1","seedTimeSec":0.0,"fps":25.0,"stride":1,"decodeWidth":0.0,"decodeHeight":0.0,"rotated":false,"objects":1,"policy":{}})";
  const std::string samples_t1 =
      R"({"event":"samples","id":"t1","samples":[{"o":"p1","t":0.0400,"x":0.10000,"y":0.10000,"w":0.20000,"h":0.20000,"c":0.900}]})";
  const std::string samples_t1_bridge =
      R"({"event":"samples","id":"t1","samples":[{"o":"p1","t":0.04,"x":0.1,"y":0.1,"w":0.2,"h":0.2,"c":0.9}]})";
  const std::string done_t1 =
      R"({"event":"done","id":"t1","reason":"cancelled","trackedToSec":1.5})";
  const std::string done_t1_bridge =
      R"({"event":"done","id":"t1","reason":"cancelled","trackedToSec":1.5})";
  const std::string error_t2 =
      R"({"event":"error","id":"t2","code":"decode-failed","message":"reader failed"})";
  const std::string error_t2_bridge =
      R"({"event":"error","id":"t2","code":"decode-failed","message":"reader failed"})";

  // `lines` go in from top to bottom; the rest is what must hold afterwards. t1_ended covers both
  // effects of a done: the waiter is released and the track leaves the map, so later samples or a
  // second done find no entry. Among the unreadable lines is a done for t1 whose id key appears
  // twice, which is refused although both values agree.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> t1;
    std::vector<std::string> t2;
    std::string detect;
    bool t1_ended;
  } cases[] = {
      {"interleaved tracks and a detect",
       {started_t1, detect_line("d1"), samples_t1, error_t2, done_t1},
       {started_t1_bridge, samples_t1_bridge, done_t1_bridge},
       {error_t2_bridge},
       "ok default-box",
       true},
      {"samples after done are dropped",
       {done_t1, samples_t1},
       {done_t1_bridge},
       {},
       "waiting",
       true},
      {"a second done for the same track wakes nobody",
       {done_t1, done_t1},
       {done_t1_bridge},
       {},
       "waiting",
       true},
      {"detect answered with ok false",
       {detect_line("d1", false)},
       {},
       {},
       "ok default-box not-ok",
       false},
      {"error for the detect fails it and leaves the tracks",
       {R"({"event":"error","id":"d1","code":"decode-failed","message":"could not decode a frame at that time"})"},
       {},
       {},
       "failed could not decode a frame at that time",
       false},
      {"error without id is dropped while a detect waits",
       {R"({"event":"error","code":"bad-request","message":"not a JSON object"})"},
       {},
       {},
       "waiting",
       false},
      {"ids nobody registered are dropped",
       {detect_line("d9"), R"({"event":"error","id":"zz","code":"x","message":"y"})",
        R"({"event":"done","id":"t9","reason":"all-ended"})"},
       {},
       {},
       "waiting",
       false},
      {"unreadable lines and trace lines change nothing",
       {"garbage", "", R"({"event":"trace","id":"t1","rows":[]})",
        R"({"event":"done","id":"t1","id":"t1","reason":"x"})"},
       {},
       {},
       "waiting",
       false},
      {"ready, pong and warm need nothing",
       {R"({"event":"ready","protocol":1,"pid":9,"maxObjects":4,"policy":{}})",
        R"({"event":"pong","pid":9})", R"({"event":"warm","ms":5})"},
       {},
       {},
       "waiting",
       false},
  };
  for (const auto& c : cases) {
    Routed routed;
    // The lines must carry the current generation, or they would be dropped whatever their id.
    const auto generation = routed.hub.generation();
    for (const auto& line : c.lines) routed.hub.handle_line(generation, line);
    EXPECT_EQ(routed.t1->events(), c.t1) << c.name;
    EXPECT_EQ(routed.t2->events(), c.t2) << c.name;
    EXPECT_EQ(outcome(routed.d1), c.detect) << c.name;
    EXPECT_EQ(routed.t1_waiter.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
              c.t1_ended)
        << c.name;
    EXPECT_EQ(routed.hub.lock()->tracks.count("t1"), c.t1_ended ? 0u : 1u) << c.name;
  }
}

TEST(TrackerHub, LinesOfAnOlderGenerationAreDropped) {
  Routed routed;
  // Generation 1 here, from the single spawn in Routed. The drain makes it 2 and the next start 3,
  // hence old + 2 below.
  const auto old = routed.hub.generation();
  routed.hub.drain(std::nullopt, "killed", true);
  EXPECT_EQ(routed.spawner.last()->kills(), 1);
  EXPECT_EQ(outcome(routed.d1), "failed The tracker stopped.");
  const std::string killed = R"({"event":"done","id":"t1","reason":"killed","trackedToSec":null})";
  EXPECT_EQ(routed.t1->events(), std::vector<std::string>{killed});

  // A request registered since under the same id must not take the old process's answer.
  auto again = routed.hub.start_track(track_request("t1"), routed.t1, routed.spawner.spawner());
  ASSERT_TRUE(again);
  EXPECT_EQ(routed.spawner.started.size(), 2u);
  EXPECT_EQ(routed.spawner.started.back().generation, old + 2);
  // The id matches the new t1, so the generation alone keeps this line from ending it.
  routed.hub.handle_line(old, R"({"event":"done","id":"t1","reason":"all-ended"})");
  routed.hub.drain(old, "crashed", false);  // the old process's own end
  EXPECT_EQ(routed.t1->events(), std::vector<std::string>{killed});
  EXPECT_EQ(routed.hub.lock()->tracks.count("t1"), 1u);
  EXPECT_EQ(routed.spawner.last()->kills(), 0);
}

TEST(TrackerHub, DrainWithoutTrackerStillEndsEverything) {
  TrackerHub hub;
  auto sink = std::make_shared<RecordingSink>();
  std::future<DetectReply> detect;
  {
    auto state = hub.lock();
    std::promise<DetectReply> slot;
    detect = slot.get_future();
    state->pending.emplace("d", std::move(slot));
    state->tracks.emplace("t", ActiveTrack{{}, sink});
  }
  // The hub is at 0, so 7 is a mismatch although it is higher: a drain has to name the current
  // number exactly, or none.
  hub.drain(7, "killed", true);  // stale: nothing happens
  EXPECT_EQ(hub.generation(), 0u);
  EXPECT_EQ(outcome(detect), "waiting");

  hub.drain(std::nullopt, "crashed", false);
  EXPECT_EQ(hub.generation(), 1u);
  EXPECT_EQ(outcome(detect), "failed The tracker stopped.");
  EXPECT_EQ(sink->events(),
            std::vector<std::string>{
                R"({"event":"done","id":"t","reason":"crashed","trackedToSec":null})"});
  hub.drain(std::nullopt, "killed", true);
  EXPECT_EQ(hub.generation(), 2u);
}

TEST(TrackerHub, WritesOnlyWhileItShould) {
  FakeSpawner spawner;
  TrackerHub hub;
  auto not_running = hub.send("{}");
  ASSERT_FALSE(not_running);
  EXPECT_EQ(not_running.error().message, "The tracker is not running.");
  EXPECT_EQ(hub.generation(), 0u);

  testing::internal::CaptureStderr();
  ASSERT_TRUE(hub.ensure_running(spawner.spawner()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Tracking] quorvane-tracker started (pid 42)\n");
  ASSERT_TRUE(hub.ensure_running(spawner.spawner()));
  EXPECT_EQ(spawner.started.size(), 1u);

  hub.playhead(3);
  EXPECT_TRUE(spawner.last()->lines().empty());  // no track runs

  auto sink = std::make_shared<RecordingSink>();
  ASSERT_TRUE(hub.start_track(track_request("t"), sink, spawner.spawner()));
  hub.playhead(3);
  auto duplicate = hub.start_track(track_request("t"), sink, spawner.spawner());
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().message, "A track with this id is already running.");
  const auto lines = spawner.last()->lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind(R"({"cmd":"track",)", 0), 0u);
  EXPECT_EQ(lines[1], R"({"cmd":"playhead","timeSec":3.0})");
  EXPECT_TRUE(sink->events().empty());

  auto generated = hub.start_track(
      [] {
        auto r = track_request("");
        r.track_id.reset();
        return r;
      }(),
      sink, spawner.spawner());
  ASSERT_TRUE(generated);
  // Without a given id the hub makes a random UUID: 36 characters in groups of 8-4-4-4-12, where
  // index 14 (8 + 1 + 4 + 1) opens the third group and holds the version digit 4.
  EXPECT_EQ(generated->size(), 36u);
  EXPECT_EQ((*generated)[14], '4');
}

TEST(TrackerHub, BrokenPipeEndsTracksBeforeTheFailureReturns) {
  FakeSpawner spawner;
  TrackerHub hub;
  auto running = std::make_shared<RecordingSink>();
  ASSERT_TRUE(hub.start_track(track_request("old"), running, spawner.spawner()));
  // Set only after "old" has been accepted, so the pipe breaks on the write for "new" and the hub
  // has two tracks to end.
  spawner.last()->fail_writes = true;
  auto fresh = std::make_shared<RecordingSink>();
  auto started = hub.start_track(track_request("new"), fresh, spawner.spawner());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "Could not talk to the tracker: Broken pipe");
  // The new track was registered before its command was written, so it gets a done event as well
  // as the failed return. A caller has to cope with both.
  EXPECT_EQ(fresh->events(),
            std::vector<std::string>{
                R"({"event":"done","id":"new","reason":"crashed","trackedToSec":null})"});
  EXPECT_EQ(running->events(),
            std::vector<std::string>{
                R"({"event":"done","id":"old","reason":"crashed","trackedToSec":null})"});
  EXPECT_EQ(spawner.last()->kills(), 1);
  EXPECT_TRUE(hub.lock()->tracks.empty());

  // The next request starts a fresh tracker.
  ASSERT_TRUE(hub.start_track(track_request("new"), fresh, spawner.spawner()));
  EXPECT_EQ(spawner.started.size(), 2u);
}

TEST(TrackerHub, FailedSpawnAdvancesTheGenerationOnly) {
  TrackerHub hub;
  const Spawner failing = [](TrackerHub,
                             std::uint64_t) -> base::Result<std::shared_ptr<TrackerIo>> {
    return base::fail("Could not find the tracker: gone");
  };
  // The number is taken before the spawner runs, since the spawner receives it as an argument. A
  // failed spawn therefore uses up generation 1 and leaves no io behind.
  auto started = hub.ensure_running(failing);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "Could not find the tracker: gone");
  EXPECT_EQ(hub.generation(), 1u);
  EXPECT_FALSE(hub.lock()->io);
}

TEST(TrackerHub, RacingStartsLeaveOnlyTheNewerTracker) {
  TrackerHub hub;
  FakeSpawner spawner;
  std::mutex mutex;
  std::condition_variable both_spawning;
  int spawning = 0;
  // Holds both starters inside the spawner until the other has arrived. This can finish only if
  // the hub does not keep its state locked while it spawns; otherwise the second thread would
  // never get here and the first would wait forever.
  spawner.prepare = [&](FakeIo&, TrackerHub, std::uint64_t) {
    std::unique_lock lock(mutex);
    ++spawning;
    both_spawning.notify_all();
    both_spawning.wait(lock, [&] { return spawning == 2; });
  };
  std::thread first([&] { EXPECT_TRUE(hub.ensure_running(spawner.spawner())); });
  std::thread second([&] { EXPECT_TRUE(hub.ensure_running(spawner.spawner())); });
  first.join();
  second.join();
  ASSERT_EQ(spawner.started.size(), 2u);
  // Either thread may finish first, so the entries are told apart by generation, not by position.
  // The start with generation 1 has been overtaken: its tracker is killed once, though its
  // ensure_running still reports success.
  for (const auto& start : spawner.started) {
    const bool newer = start.generation == 2;
    EXPECT_EQ(start.io->kills(), newer ? 0 : 1) << start.generation;
    EXPECT_EQ(hub.lock()->io == start.io, newer) << start.generation;
  }
}

TEST(TrackerHub, CancelPendingDetectsClosesTheirSlots) {
  TrackerHub hub;
  FakeSpawner spawner;
  hub.cancel_pending_detects();  // nothing waiting: nothing changes
  ASSERT_TRUE(hub.ensure_running(spawner.spawner()));
  std::future<DetectReply> detect;
  {
    std::promise<DetectReply> slot;
    detect = slot.get_future();
    hub.lock()->pending.emplace("d", std::move(slot));
  }
  hub.cancel_pending_detects();
  // The slots are destroyed rather than answered, so the waiting side sees a closed promise and no
  // error message. The tracker is neither told nor killed.
  EXPECT_EQ(outcome(detect), "closed");
  EXPECT_TRUE(spawner.last()->lines().empty());
  EXPECT_EQ(spawner.last()->kills(), 0);
  hub.handle_line(hub.generation(), detect_line("d"));  // the late answer finds nobody
  EXPECT_TRUE(hub.lock()->pending.empty());
}

}  // namespace
