/*
 * Runs the tracking commands against child processes: a fake tracker whose mode argument selects
 * how it behaves, and finally the real one on a generated clip. A command goes through the hub to
 * the child's input; the child's output lines come back through the hub to a waiting detect or to
 * the Channel of a track. Because this happens in other processes and threads, the tests wait on
 * futures or poll with `eventually`. A test uses the fixture's own shell and hub, and shutting the
 * hub down in TearDown ends the tracker it left running.
 */
#include "tracking/tracker_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "composition/command_table.hpp"
#include "support/fake_app.hpp"
#include "tracking/tracking_commands.hpp"

namespace {

using namespace tracking;
using namespace std::chrono_literals;
using testing_support::TestShell;

// The page's channel of one tracking_start call; `done` is kept once a done arrives.
struct Channel {
  std::mutex mutex;
  std::vector<std::string> messages;
  std::promise<void> done;
  bool ended = false;

  // The callback keeps a pointer to this Channel, so the Channel must outlive the deliveries of
  // its track. `ended` makes a second done harmless to the promise, which would throw if set
  // twice; its message is still recorded.
  app::Channel sender() {
    return [this](const nlohmann::ordered_json& message) {
      std::lock_guard lock(mutex);
      messages.push_back(message.dump());
      if (message["event"] == "done" && !ended) {
        ended = true;
        done.set_value();
      }
    };
  }
  // Long enough for the real tracker on a busy machine; it only ends a stuck test.
  std::vector<std::string> wait() {
    // get_future works once per promise, so wait() may be called once per Channel. On a timeout
    // the check fails but the messages so far are still returned.
    EXPECT_EQ(done.get_future().wait_for(600s), std::future_status::ready);
    std::lock_guard lock(mutex);
    return messages;
  }
};

// Signal 0 delivers nothing and only asks whether the pid exists. A killed child that has not been
// reaped still counts as existing, so ESRCH also proves the reaping.
bool gone(std::uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

struct Process : ::testing::Test {
  // As the studio does at start-up: a write to a dead tracker is an error, not a signal.
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

  TestShell shell;
  TrackerHub& hub = shell.hub;
  CloudFiles local = std::make_shared<video::icloud_status::LocalFiles>();
  std::filesystem::path video = shell.dir.path() / "match.mp4";

  void SetUp() override { std::ofstream(video) << "frames"; }
  void TearDown() override { tracking_shutdown(hub); }

  // The returned spawner holds copies of the mode, limit and executor, so it may outlive this
  // call, though not the shell whose workers run it. A short write_limit lets a test see a blocked
  // write fail quickly.
  Spawner fake(const std::string& mode,
               std::chrono::milliseconds write_limit = process::kWriteLimit) {
    auto executor = shell.runtime.workers.get_executor();
    return [mode, write_limit, executor](TrackerHub hub, std::uint64_t generation) {
      return process::spawn_process(std::move(hub), generation, {QUORVANE_FAKE_TRACKER, {mode}},
                                    executor, write_limit);
    };
  }
  protocol::TrackArgs track_request(std::string id, std::optional<double> end) {
    protocol::TrackArgs args;
    args.track_id = std::move(id);
    args.video = video.string();
    args.start_sec = 1;
    args.end_sec = end;
    args.objects = {{"p1", {0.1, 0.2, 0.05, 0.2}}};
    return args;
  }
  protocol::DetectArgs detect_request(double time = 1) {
    return {video.string(), time, {0.25, 0.5}};
  }
};

// The whole conversation for a track from 1 s to 3 s, as the page receives it: one sample at the
// start, the object's end at 3.0, then done last. It is compared as exact text, so key order and
// number format count too.
const std::vector<std::string> kRanToItsEnd = {
    R"({"event":"started","id":"t","seedTimeSec":1.0,"fps":25.0,"stride":1,"decodeWidth":0.0,"decodeHeight":0.0,"rotated":false,"objects":1,"policy":{"confidenceMin":0.3}})",
    R"({"event":"samples","id":"t","samples":[{"o":"p1","t":1.0,"x":0.1,"y":0.2,"w":0.05,"h":0.2,"c":0.9}]})",
    R"({"event":"ended","id":"t","object":"p1","timeSec":3.0,"reason":"clip-end"})",
    R"({"event":"done","id":"t","reason":"end-of-range","trackedToSec":3.0})",
};

TEST_F(Process, AnsweringTrackerServesDetectsAndTracksInOrder) {
  // Both modes must give identical results; the shutdown at the end of a round makes the next one
  // spawn its own tracker instead of reusing this one.
  for (const std::string mode : {"answer", "garbage"}) {
    testing::internal::CaptureStderr();
    auto detected = tracking_detect(shell.ctx, hub, fake(mode), local, detect_request());
    ASSERT_TRUE(detected) << mode << ": " << detected.error().message;
    EXPECT_EQ(detected->method, "person-detected");
    EXPECT_EQ(detected->roi_side, 0.25);
    EXPECT_EQ(detected->video.width, 1280u);

    Channel channel;
    auto started = tracking_start(shell.ctx, hub, fake(mode), local, track_request("t", 3.0),
                                  channel.sender());
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(*started, "t");
    EXPECT_EQ(channel.wait(), kRanToItsEnd) << mode;
    const auto pid = *hub.lock()->io->pid();
    tracking_shutdown(hub);
    EXPECT_TRUE(eventually([&] { return gone(pid); })) << "the killed tracker is reaped";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[Tracking][sidecar] [tracker] ready\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Tracking] quorvane-tracker started (pid " + std::to_string(pid) + ")\n"),
              std::string::npos);
    EXPECT_NE(log.find("[Tracking] detect resolved in "), std::string::npos);
  }
}

TEST_F(Process, CancelOfARunningTrackIsClean) {
  Channel channel;
  ASSERT_TRUE(tracking_start(shell.ctx, hub, fake("answer"), local,
                             track_request("t", std::nullopt), channel.sender()));
  // A second track makes the tracker stop the first one.
  Channel second;
  ASSERT_TRUE(tracking_start(shell.ctx, hub, fake("answer"), local,
                             track_request("u", std::nullopt), second.sender()));
  EXPECT_EQ(channel.wait().back(),
            R"({"event":"done","id":"t","reason":"cancelled","trackedToSec":1.0})");
  tracking_playhead(hub, 2);
  EXPECT_EQ(tracking_cancel(hub, "u"), "clean");
  EXPECT_EQ(second.wait().size(), 3u);
  EXPECT_EQ(tracking_cancel(hub, "u"), "not-active");
}

TEST_F(Process, CrashingTrackerFailsWhatWaitsAndTheNextRequestStartsAfresh) {
  Channel channel;
  // The start itself succeeds, since the command was written; the crash reaches the page later as
  // a done with no tracked time.
  ASSERT_TRUE(tracking_start(shell.ctx, hub, fake("crash"), local, track_request("t", 3.0),
                             channel.sender()));
  EXPECT_EQ(channel.wait(),
            std::vector<std::string>{
                R"({"event":"done","id":"t","reason":"crashed","trackedToSec":null})"});
  EXPECT_TRUE(eventually([&] { return !hub.lock()->io; }));
  const auto after_crash = hub.generation();

  auto detected = tracking_detect(shell.ctx, hub, fake("crash"), local, detect_request());
  ASSERT_FALSE(detected);
  EXPECT_EQ(detected.error().message, "The tracker stopped.");
  EXPECT_GT(hub.generation(), after_crash);

  // Without this wait the warm-up could find the dying tracker still in place and start none.
  ASSERT_TRUE(eventually([&] { return !hub.lock()->io; }));
  ASSERT_TRUE(tracking_warmup(hub, fake("crash")));
  EXPECT_TRUE(hub.lock()->io);
}

TEST_F(Process, HungTrackerIsKilledWhenItsDetectTimesOut) {
  // 300 ms replaces the normal limit. The timeout kills the tracker before the call returns, so
  // `io` is checked at once instead of polled.
  auto detected = tracking_detect(shell.ctx, hub, fake("hang"), local, detect_request(), 300ms);
  ASSERT_FALSE(detected);
  EXPECT_EQ(detected.error().message, "Player detection timed out.");
  EXPECT_FALSE(hub.lock()->io);
}

TEST_F(Process, TrackerThatStopsReadingCannotHoldUpWritesOrTheDrain) {
  // A write that cannot be taken within its limit counts as a dead tracker.
  ASSERT_TRUE(hub.ensure_running(fake("deaf", 200ms)));
  const auto generation = hub.generation();
  // 1 MiB is far more than a pipe buffers (64 KiB by default on Linux), so the write cannot
  // complete while the child does not read.
  const std::string big(1 << 20, ' ');
  auto stuck = hub.send(big);
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error().message,
            "Could not talk to the tracker: the tracker does not take its input");
  EXPECT_GT(hub.generation(), generation);

  // A drain kills a tracker whose pipe is full without waiting for the stuck write.
  ASSERT_TRUE(hub.ensure_running(fake("deaf")));
  auto writer = std::async(std::launch::async, [&] { return hub.send(big); });
  // Confirms that the write is really stuck before the drain starts; had it finished, the timing
  // below would show nothing.
  ASSERT_EQ(writer.wait_for(200ms), std::future_status::timeout);
  const auto before = std::chrono::steady_clock::now();
  hub.drain(std::nullopt, "killed", true);
  // Far below the write's 10 s limit, with room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(writer.get());
}

TEST_F(Process, WritesAfterKillFail) {
  // Spawned around the hub, which never learns of this tracker. Its generation 99 does not match
  // the hub's, so its output and its exit change nothing there, and the test has to kill it
  // itself.
  auto io = process::spawn_process(hub, 99, {QUORVANE_FAKE_TRACKER, {"answer"}},
                                   shell.runtime.workers.get_executor());
  ASSERT_TRUE(io) << io.error().message;
  ASSERT_TRUE((*io)->send_line(R"({"cmd":"ping"})"));
  (*io)->kill();
  (*io)->kill();
  auto after = (*io)->send_line(R"({"cmd":"ping"})");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().message, "The tracker is not running.");
  EXPECT_TRUE(eventually([&] { return gone(*(*io)->pid()); }));

  auto missing = process::spawn_process(hub, 100, {"/nonexistent/quorvane-tracker", {}},
                                        shell.runtime.workers.get_executor());
  // A program that cannot be run is reported by the spawn itself.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message.rfind("Could not start the tracker: ", 0), 0u);
}

TEST(TrackerOutput, LinesAreMadeValidAndStandardErrorIsTagged) {
  // A stray 0xFF becomes U+FFFD (bytes EF BF BD), so the line can still be parsed as JSON, and
  // trailing spaces are kept. A stderr line loses its trailing spaces and carriage return and
  // gains a tag and a newline; a lone lead byte 0xC3 also turns into one U+FFFD.
  EXPECT_EQ(process::stdout_text("{\"a\":\"\xff\"}  "), "{\"a\":\"\xEF\xBF\xBD\"}  ");
  EXPECT_EQ(process::stderr_log_line("[tracker] seeking  \r"),
            "[Tracking][sidecar] [tracker] seeking\n");
  EXPECT_EQ(process::stderr_log_line("\xC3"), "[Tracking][sidecar] \xEF\xBF\xBD\n");
}

// The program's own spawner finds quorvane-tracker on PATH when none sits beside it.
TEST_F(Process, CommandsThroughTheDispatcherWithTheProgramsSpawner) {
  const auto bin = shell.dir.path() / "bin";
  std::filesystem::create_directories(bin);
  // setenv changes the whole test process, so the old value is copied out first; the pointer from
  // getenv may not survive the change.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const auto table = composition::build_command_table();

  ::setenv("PATH", bin.c_str(), 1);
  auto missing = shell.call(table, "tracking_warmup");
  EXPECT_EQ(
      missing.value,
      "Could not find the tracker: no executable named quorvane-tracker beside the program or on "
      "PATH");

  std::filesystem::create_symlink(QUORVANE_FAKE_TRACKER, bin / "quorvane-tracker");
  const nlohmann::json click = {{"x", 0.75}, {"y", 0.5}};
  auto detected =
      shell.call(table, "tracking_detect",
                 {{"request", {{"video", video.string()}, {"timeSec", 2}, {"click", click}}}});
  ::setenv("PATH", old_path.c_str(), 1);
  // PATH was put back before this assertion, so a failure here cannot leave later tests without
  // it. The tracker is already running, so the commands below need no further search.
  ASSERT_TRUE(detected.resolved) << detected.value;
  EXPECT_EQ(detected.value["method"], "default-box");
  EXPECT_TRUE(detected.value["roiSide"].is_null());

  auto bad =
      shell.call(table, "tracking_detect",
                 {{"request", {{"video", video.string()}, {"timeSec", -1}, {"click", click}}}});
  EXPECT_EQ(bad.value, "Invalid time for player detection.");
  auto unreadable =
      shell.call(table, "tracking_start", {{"request", {{"video", 1}}}, {"onEvent", 5u}});
  EXPECT_EQ(unreadable.value,
            "invalid args `request` for command `tracking_start`: invalid type: integer `1`, "
            "expected a string");

  const nlohmann::json request = {
      {"trackId", "t"},
      {"video", video.string()},
      {"startSec", 1},
      {"endSec", 3},
      {"objects", {{{"id", "p1"}, {"box", {{"x", 0.1}, {"y", 0.2}, {"w", 0.05}, {"h", 0.2}}}}}}};
  auto started = shell.call(table, "tracking_start", {{"request", request}, {"onEvent", 5u}});
  ASSERT_TRUE(started.resolved) << started.value;
  EXPECT_EQ(started.value, "t");
  ASSERT_TRUE(eventually([&] { return shell.app.channel_messages().size() == 4; }));
  std::vector<std::string> messages;
  for (const auto& [id, message] : shell.app.channel_messages()) {
    EXPECT_EQ(id, 5u);
    messages.push_back(message.dump());
  }
  EXPECT_EQ(messages, kRanToItsEnd);

  // The second shutdown finds no tracker and must still resolve; so must the playhead afterwards,
  // with nobody to send it to.
  for (const char* name : {"tracking_cancel_detect", "tracking_shutdown", "tracking_shutdown"}) {
    EXPECT_TRUE(shell.call(table, name).resolved) << name;
  }
  EXPECT_EQ(shell.call(table, "tracking_cancel", {{"trackId", "t"}}).value, "not-active");
  EXPECT_TRUE(shell.call(table, "tracking_playhead", {{"timeSec", 1.5}}).resolved);
}

}  // namespace

namespace {

// The real quorvane-tracker on a generated clip, through the same hub and process code.
TEST_F(Process, RealTrackerAnswersTheProtocol) {
  const Spawner real = [executor = shell.runtime.workers.get_executor()](TrackerHub hub,
                                                                         std::uint64_t generation) {
    return process::spawn_process(std::move(hub), generation, {QUORVANE_TRACKER_BIN, {}}, executor);
  };
  ASSERT_TRUE(hub.ensure_running(real));
  ASSERT_TRUE(tracking_warmup(hub, real));

  const auto clip = shell.dir.path() / "testsrc.mp4";
  // Three seconds of 320x240 at 25 fps. The path is put between single quotes for the shell and so
  // must not contain one itself; ffmpeg with libx264 has to be on PATH.
  const std::string make =
      "ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=3 "
      "-pix_fmt yuv420p -c:v libx264 -preset veryfast '" +
      clip.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);

  // The program's own limits are for a coach's machine; a loaded test machine gets more time.
  constexpr std::chrono::milliseconds patient = 10min;
  auto detected =
      tracking_detect(shell.ctx, hub, real, local, {clip.string(), 1, {0.5, 0.5}}, patient);
  ASSERT_TRUE(detected) << detected.error().message;
  // Nobody stands in the test picture: the click gets the small box at the click.
  EXPECT_EQ(detected->method, "default-box");
  EXPECT_EQ(detected->video.width, 320u);
  EXPECT_EQ(detected->video.height, 240u);
  // Frames lie 1/25 = 0.04 s apart, so 0.05 allows the frame next to the requested second.
  EXPECT_NEAR(detected->frame_time_sec, 1, 0.05);
  EXPECT_TRUE(protocol::is_valid_box(detected->box));

  Channel channel;
  auto request = track_request("real", 1.5);
  request.video = clip.string();
  request.start_sec = 0.5;
  request.objects = {{"p1", detected->box}};
  ASSERT_TRUE(tracking_start(shell.ctx, hub, real, local, request, channel.sender(), patient));
  const auto messages = channel.wait();
  // At least started and done; how many samples come between is up to the real tracker, and any
  // reason but an error or a crash will do.
  ASSERT_GE(messages.size(), 2u);
  const auto first = nlohmann::json::parse(messages.front());
  const auto last = nlohmann::json::parse(messages.back());
  EXPECT_EQ(first["event"], "started") << messages.front();
  EXPECT_EQ(last["event"], "done");
  EXPECT_NE(last["reason"], "error") << messages.back();
  EXPECT_NE(last["reason"], "crashed") << messages.back();
  EXPECT_EQ(tracking_cancel(hub, "real"), "not-active");
}

}  // namespace
