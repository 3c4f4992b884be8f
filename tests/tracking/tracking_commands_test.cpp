/*
 * These tests call the tracking commands on the hub of a TestShell, with a spawner that hands out
 * in-memory trackers instead of starting processes. A command writes a JSON line to the current
 * FakeIo; the callback installed by answer_with may turn that line into a reply, which goes back
 * through the hub's handle_line. Tests then compare the command's result with the lines written,
 * the events a sink recorded and the number of kills. The callback has to be installed before the
 * tracker starts, because the spawner applies it at the moment of a start. Some tests block on
 * purpose in a second thread or use short time limits, so that silence from the tracker can be
 * tested too.
 */
#include "tracking/tracking_commands.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "support/fake_app.hpp"
#include "tracking_doubles.hpp"

namespace {

using namespace tracking;
using testing_support::TestShell;
using tracking_doubles::FakeIo;
using tracking_doubles::FakeSpawner;
using video::icloud_status::LocalAvailability;

// A cloud provider that reports one availability for every file.
class FixedCloud : public video::icloud_status::CloudFiles {
 public:
  explicit FixedCloud(LocalAvailability availability) : availability_(availability) {}
  LocalAvailability availability(const std::filesystem::path&) override { return availability_; }
  // Accepts the request but changes nothing, so a file reported as not downloaded stays so for the
  // whole test.
  bool request_download(const std::filesystem::path&) override { return true; }
  // No progress is known, which fits the expected download message below: it carries no
  // percentage.
  std::optional<double> percent_downloaded(const std::filesystem::path&) override {
    return std::nullopt;
  }

 private:
  LocalAvailability availability_;
};

// Members are built in the order written: hub refers into shell and video lies in shell's
// directory, so shell has to stay first.
struct Commands : ::testing::Test {
  TestShell shell;
  TrackerHub& hub = shell.hub;
  FakeSpawner spawner;
  CloudFiles local = std::make_shared<video::icloud_status::LocalFiles>();
  std::filesystem::path video = shell.dir.path() / "match.mp4";

  // The match is one the user opened: only such files are asked about their cloud state.
  void SetUp() override {
    std::ofstream(video) << "not really a video";
    shell.app.grant_file_access(video);
  }
  // The stand-ins' answers hold the hub: a drain lets go of the last one.
  void TearDown() override { tracking_shutdown(hub); }

  protocol::DetectArgs detect_request() { return {video.string(), 1.0, {0.5, 0.5}}; }
  protocol::TrackArgs track_request(std::string id) {
    protocol::TrackArgs args;
    args.track_id = std::move(id);
    args.video = video.string();
    args.start_sec = 1;
    args.objects = {{"p1", {0.1, 0.1, 0.2, 0.2}}};
    return args;
  }
  // Every tracker started from now on answers each line through `answer`.
  void answer_with(std::function<std::optional<std::string>(const std::string&)> answer) {
    // The spawner passes in the generation of this start, and the callback keeps it, so each reply
    // is labelled with the tracker that gave it even after another one has been started. The
    // callback also keeps a copy of the hub.
    spawner.prepare = [answer](FakeIo& io, TrackerHub hub, std::uint64_t generation) {
      io.on_line = [answer, hub, generation](const std::string& line) {
        // The reply is handled inside send_line, on the thread that wrote the line, so it can
        // arrive before the command begins to wait. An answer of nullopt stands for a tracker that
        // stays silent.
        if (auto reply = answer(line)) hub.handle_line(generation, *reply);
      };
    };
  }
  std::string id_in(const std::string& line) {
    return nlohmann::json::parse(line).at("id").get<std::string>();
  }
  // Drops the channel ids and turns each message into text, so a comparison covers the order of
  // the keys as well as their values.
  std::vector<std::string> channel() {
    std::vector<std::string> messages;
    for (const auto& [id, message] : shell.app.channel_messages())
      messages.push_back(message.dump());
    return messages;
  }
};

// Runs detection and tracking over the same files, since both have to refuse a file with the same
// message. A directory counts as a missing video, while an unknown cloud state does not block the
// request.
TEST_F(Commands, VideoMustBeWholeAndLocal) {
  const struct {
    std::string path;
    CloudFiles files;
    // Null means the file passes the check; otherwise this is the exact message expected from both
    // commands.
    const char* failure;
  } cases[] = {
      {video.string(), local, nullptr},
      {video.string(), std::make_shared<FixedCloud>(LocalAvailability::Unknown), nullptr},
      {(shell.dir.path() / "missing.mp4").string(), local, "The video could not be found."},
      {shell.dir.path().string(), local, "The video could not be found."},
      {video.string(), std::make_shared<FixedCloud>(LocalAvailability::NotDownloaded),
       "This video is still downloading from iCloud \u2014 tracking needs the full file locally "
       "before it can read frames."},
      {video.string(), std::make_shared<FixedCloud>(LocalAvailability::Downloading),
       "This video is still downloading from iCloud \u2014 tracking needs the full file locally "
       "before it can read frames."},
  };
  for (const auto& c : cases) {
    // No answer callback is set here, so detection of an accepted file runs into this 50 ms limit.
    // That is why its result is checked just for the refused files.
    auto detected = tracking_detect(shell.ctx, hub, spawner.spawner(), c.files,
                                    {c.path, 1, {0.5, 0.5}}, std::chrono::milliseconds(50));
    if (c.failure != nullptr) {
      ASSERT_FALSE(detected);
      EXPECT_EQ(detected.error().message, c.failure) << c.path;
    }
    auto started = tracking_start(
        shell.ctx, hub, spawner.spawner(), c.files,
        [&] {
          // Built in a lambda called on the spot, because the request needs the path of the
          // current case in place of the fixture's video.
          auto r = track_request("t");
          r.video = c.path;
          return r;
        }(),
        [](const nlohmann::ordered_json&) {});
    // Starting succeeds without any reply from the tracker: the command does not wait for the
    // started event.
    EXPECT_EQ(started.ok(), c.failure == nullptr) << c.path;
    if (c.failure != nullptr) {
      EXPECT_EQ(started.error().message, c.failure);
    }
    // Ends the track so that the next case can use the id "t" again with a new tracker. Each of
    // the two accepted files takes two starts, one for the detection whose timeout kills its
    // tracker and one for the track, which gives the 4 counted below.
    tracking_shutdown(hub);
  }
  // Refused requests never started a tracker; the valid ones did.
  EXPECT_EQ(spawner.started.size(), 4u);
}

TEST_F(Commands, DetectEndsWithTheAnswerOrItsFailure) {
  // The requested time selects the behaviour: 1 gives a detection, 2 an error event and 3 no
  // reply. Replies repeat the id of the request, which the command made up itself.
  answer_with([&](const std::string& line) -> std::optional<std::string> {
    const auto cmd = nlohmann::json::parse(line);
    // The start line of the track added later also comes through here and has to stay unanswered.
    if (cmd["cmd"] != "detect") return std::nullopt;
    const double t = cmd["timeSec"];
    const std::string id = cmd["id"];
    if (t == 2) {
      return R"({"event":"error","id":")" + id +
             R"(","code":"decode-failed","message":"could not decode a frame at that time"})";
    }
    if (t == 3) return std::nullopt;  // silence
    return R"({"event":"detect","id":")" + id +
           R"(","ok":false,"method":"default-box","box":{"x":0.1,"y":0.1,"w":0.1,"h":0.2},"frameTimeSec":1,"ms":2,"video":{"width":64,"height":48,"fps":25,"durationSec":2,"rotated":false,"decodeWidth":0}})";
  });
  auto request = detect_request();
  auto answered = tracking_detect(shell.ctx, hub, spawner.spawner(), local, request);
  // An answer with "ok":false is still an answer, so the call succeeds and the flag is passed on
  // in the value.
  ASSERT_TRUE(answered) << answered.error().message;
  EXPECT_FALSE(answered->ok);
  EXPECT_EQ(answered->method, "default-box");
  const auto line = nlohmann::json::parse(spawner.last()->lines().at(0));
  // 36 characters is the length of a UUID in its hyphenated text form.
  EXPECT_EQ(line["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(line["click"]["x"], 0.5);

  request.time_sec = 2;
  auto refused = tracking_detect(shell.ctx, hub, spawner.spawner(), local, request);
  ASSERT_FALSE(refused);
  // The message of the error event reaches the caller unchanged, without its code.
  EXPECT_EQ(refused.error().message, "could not decode a frame at that time");

  // No answer in time: the tracker is killed for everyone, a running track included.
  std::vector<std::string> track_events;
  ASSERT_TRUE(hub.start_track(
      track_request("t"), std::make_shared<tracking_doubles::RecordingSink>(), spawner.spawner()));
  auto sink = std::make_shared<tracking_doubles::RecordingSink>();
  // Puts a sink the test can read in place of the one given at the start. The lock is a temporary
  // and is held until the end of this statement.
  hub.lock()->tracks.at("t").sink = sink;
  request.time_sec = 3;
  auto timed_out = tracking_detect(shell.ctx, hub, spawner.spawner(), local, request,
                                   std::chrono::milliseconds(100));
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().message, "Player detection timed out.");
  // Detection and the track share one tracker, so the one kill counted here ends both.
  EXPECT_EQ(spawner.last()->kills(), 1);
  // The request that timed out must not stay registered, or it would wait for an answer from a
  // tracker that is gone.
  EXPECT_TRUE(hub.lock()->pending.empty());
  EXPECT_EQ(sink->events(),
            std::vector<std::string>{
                R"({"event":"done","id":"t","reason":"killed","trackedToSec":null})"});
}

TEST_F(Commands, CancelledDetectFailsAndTheTrackerStays) {
  // Tells the test that the detect line has been written. A promise can be set once, which holds
  // because this test sends a single detection.
  std::promise<void> written;
  answer_with([&](const std::string& line) -> std::optional<std::string> {
    if (line.find("\"detect\"") != std::string::npos) written.set_value();
    return std::nullopt;
  });
  // tracking_detect blocks until it has an outcome, so it needs a thread of its own while the test
  // cancels it.
  auto waiting = std::async(std::launch::async, [&] {
    return tracking_detect(shell.ctx, hub, spawner.spawner(), local, detect_request());
  });
  // Without this wait the cancel could run before the request is registered and would find nothing
  // to end.
  written.get_future().wait();
  tracking_cancel_detect(hub);
  auto result = waiting.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "The tracker stopped.");
  // The caller gets the message of a stopped tracker, yet the tracker itself is not killed and the
  // hub still holds its io.
  EXPECT_EQ(spawner.last()->kills(), 0);
  EXPECT_TRUE(hub.lock()->io);
}

TEST_F(Commands, CancelAnswersCleanForcedOrNotActive) {
  // Cancelling an unknown id is answered at once and does not start a tracker just to ask it.
  EXPECT_EQ(tracking_cancel(hub, "never"), "not-active");
  EXPECT_TRUE(spawner.started.empty());

  // A tracker that ends the track when asked, from its own thread.
  std::vector<std::thread> replies;
  answer_with([&](const std::string& line) -> std::optional<std::string> {
    const auto cmd = nlohmann::json::parse(line);
    // The id "silent" is left without a reply, so that its cancel has to run out of time.
    if (cmd["cmd"] == "cancel" && cmd["id"] != "silent") {
      const auto generation = hub.generation();
      const std::string id = cmd["id"];
      // The done event comes about 20 ms after the write and from another thread, so
      // tracking_cancel has to wait for it. The generation and id are captured by value because
      // the variables they come from are gone by then.
      replies.emplace_back([this, generation, id] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        hub.handle_line(generation,
                        R"({"event":"done","id":")" + id + R"(","reason":"cancelled"})");
      });
    }
    return std::nullopt;
  });
  // Starts a track under the given id and returns the sink that records its events.
  const auto sink = [&](std::string id) {
    auto s = std::make_shared<tracking_doubles::RecordingSink>();
    EXPECT_TRUE(hub.start_track(track_request(std::move(id)), s, spawner.spawner()));
    return s;
  };

  auto clean = sink("t1");
  EXPECT_EQ(tracking_cancel(hub, "t1"), "clean");
  EXPECT_EQ(clean->events(),
            std::vector<std::string>{
                R"({"event":"done","id":"t1","reason":"cancelled","trackedToSec":null})"});
  // The done event has removed the track, so a second cancel of the same id finds nothing.
  EXPECT_EQ(tracking_cancel(hub, "t1"), "not-active");

  auto silent = sink("silent");
  // With no done event within 100 ms the tracker is killed, and the hub itself ends the track with
  // the reason "killed".
  EXPECT_EQ(tracking_cancel(hub, "silent", std::chrono::milliseconds(100)), "forced");
  EXPECT_EQ(silent->events(),
            std::vector<std::string>{
                R"({"event":"done","id":"silent","reason":"killed","trackedToSec":null})"});
  EXPECT_EQ(spawner.last()->kills(), 1);

  auto broken = sink("t2");
  // The kill above makes the start of "t2" spawn a new FakeIo. Writes are broken after that start,
  // since the start line still has to get through.
  spawner.last()->fail_writes = true;
  // A failed write also answers "forced", but the track ends as "crashed", because the tracker was
  // lost before anyone killed it.
  EXPECT_EQ(tracking_cancel(hub, "t2"), "forced");
  EXPECT_EQ(broken->events(),
            std::vector<std::string>{
                R"({"event":"done","id":"t2","reason":"crashed","trackedToSec":null})"});
  // Destroying a thread that was not joined would end the program, and these threads use the
  // fixture's hub.
  for (auto& t : replies) t.join();
}

// A tracker that never reports the track started is not waited on for ever: the run ends
// as the tracker having stopped, and the page is told why.
TEST_F(Commands, ATrackThatNeverStartsEndsAsStopped) {
  auto started =
      tracking_start(shell.ctx, hub, spawner.spawner(), local, track_request("t"),
                     *shell.app.open_channel(nlohmann::json(7u)), std::chrono::milliseconds(50));
  ASSERT_TRUE(started) << started.error().message;
  // The 60 seconds only keep a failing run from hanging; normally the loop ends as soon as both
  // messages have arrived, soon after the 50 ms limit.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (channel().size() < 2 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(
      channel(),
      (std::vector<std::string>{
          R"({"event":"error","id":"t","code":"start-timeout","message":"The tracker stopped: it did not start tracking in time."})",
          R"({"event":"done","id":"t","reason":"crashed","trackedToSec":null})"}));
  EXPECT_EQ(spawner.last()->kills(), 1);
  EXPECT_TRUE(hub.lock()->tracks.empty());

  // A track that reported started runs on past the time limit.
  auto sink = std::make_shared<tracking_doubles::RecordingSink>();
  ASSERT_TRUE(hub.start_track(track_request("s"), sink, spawner.spawner()));
  hub.handle_line(hub.generation(),
                  R"({"event":"started","id":"s","seedTimeSec":1,"fps":25,"stride":1,)"
                  R"("decodeWidth":0,"decodeHeight":0,"rotated":false,"objects":1,"policy":{}})");
  // Calls the time limit's handler directly instead of waiting for it. The started event protects
  // "s", and an id that is not tracked is ignored.
  hub.end_unstarted_track("s");
  hub.end_unstarted_track("never");
  EXPECT_EQ(sink->events().size(), 1u);
  // last() is the tracker started for "s", so the kill of the earlier one is not counted here.
  EXPECT_EQ(spawner.last()->kills(), 0);
  EXPECT_EQ(hub.lock()->tracks.count("s"), 1u);
}

TEST_F(Commands, PlayheadAndShutdownNeverFail) {
  ASSERT_TRUE(hub.start_track(
      track_request("t"), std::make_shared<tracking_doubles::RecordingSink>(), spawner.spawner()));
  // Five values lead to two playhead lines after the track's start line: 0.0, written without a
  // minus sign, and 2.5. JSON has no form for NaN or infinity, so those must not reach the
  // tracker.
  for (double t : {-1.0, double(NAN), double(INFINITY), -0.0, 2.5}) tracking_playhead(hub, t);
  const auto lines = spawner.last()->lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], R"({"cmd":"playhead","timeSec":0.0})");
  EXPECT_EQ(lines[2], R"({"cmd":"playhead","timeSec":2.5})");

  const auto generation = hub.generation();
  tracking_shutdown(hub);
  tracking_shutdown(hub);
  // Two shutdowns raise the generation by two in all, although the second finds no tracker left to
  // kill.
  EXPECT_EQ(hub.generation(), generation + 2);
  EXPECT_EQ(spawner.last()->kills(), 1);
}

TEST_F(Commands, WarmupStartsTheTrackerAndWritesItsLine) {
  ASSERT_TRUE(tracking_warmup(hub, spawner.spawner()));
  ASSERT_TRUE(tracking_warmup(hub, spawner.spawner()));
  // The second warmup uses the running tracker but still writes its line, hence one start and two
  // lines.
  EXPECT_EQ(spawner.started.size(), 1u);
  EXPECT_EQ(spawner.last()->lines(),
            (std::vector<std::string>{R"({"cmd":"warmup"})", R"({"cmd":"warmup"})"}));
}

TEST(ElapsedTime, LargestUnitOfAtLeastOne) {
  using std::chrono::nanoseconds;
  // The unit is the largest one in which the value is at least 1: 812'400'000 ns is less than a
  // second and becomes 812.4ms, while 999 ns is too short for microseconds. Zero falls through to
  // ns. Decimals are kept down to the nanosecond, as in 1.000000001s, and trailing zeros are
  // dropped, as in 2s.
  const struct {
    long long ns;
    const char* text;
  } cases[] = {{1'500'000'000, "1.5s"},
               {812'400'000, "812.4ms"},
               {2'000'000'000, "2s"},
               {1'000, "1\u00b5s"},
               {999, "999ns"},
               {0, "0ns"},
               {1'000'000'001, "1.000000001s"}};
  for (const auto& c : cases) EXPECT_EQ(format_elapsed(nanoseconds(c.ns)), c.text);
}

}  // namespace
