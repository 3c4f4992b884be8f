/*
 * Runs the filmstrip, prefetch and preview commands on a short generated video and checks their
 * answers, the events they send and the files they leave in the cache. Starting a strip answers at
 * once with the frames already cached; a job on the render pool then makes the rest, announces
 * each frame and ends with a done event. Tests therefore wait for that event before they read
 * events or files. A prefetch sends no events, so its end is seen by its key leaving the job
 * registry. Where timing or grouping matters, the pool's threads are held or a fake tool takes
 * ffmpeg's place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <chrono>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "composition/command_table.hpp"
#include "support/fake_app.hpp"
#include "video/clip_fixtures.hpp"
#include "video/media/fake_frame_tool.hpp"
#include "video/media/scrubbing_copy.hpp"
#include "video/media/thumbnails.hpp"
#include "video/render/media_paths.hpp"
#include "video/render_media.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::TestShell;

// Members are initialised in the order they are declared, and the later ones build on the earlier:
// the video needs the shell's directory, the key needs the video and the cache path needs the key.
// Their order must be kept.
struct Fixture {
  TestShell shell;
  app::CommandTable table = composition::build_command_table();
  fs::path video =
      render_media::make_fixture(shell.dir.path(), render_media::Fixture::VideoOnly, 2);
  std::string key = video::paths::compute_cache_key(video).value();
  fs::path cache = shell.dir.path() / "data" / "thumbnail-cache" / key;
  // The user's choice: only such files (and the program's own) are looked at.
  Fixture() { shell.app.grant_file_access(video); }

  // Returns the payloads of one kind of event in the order in which they were sent, which is what
  // the checks on order rely on.
  std::vector<json> events(const std::string& name) const {
    std::vector<json> out;
    for (const auto& [event, payload] : shell.app.events()) {
      if (event == name) out.push_back(payload);
    }
    return out;
  }

  // Waits until `count` jobs have announced their end (at most 120 s).
  void wait_for_done(size_t count) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The count covers all jobs since the fixture was made, not just new ones, so a test with two
    // jobs waits for 2.
    while (events("thumbnail-generation-done").size() < count &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(events("thumbnail-generation-done").size(), count);
  }

  // For jobs that end without an event. It has to be called after the job was registered, since a
  // key that is not there yet looks the same as one that is gone.
  void wait_while_registered(const std::string& job_key) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (shell.registry.contains(job_key) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(shell.registry.contains(job_key));
  }
};

// Occupies the four threads of the render pool so that jobs stay queued until `release`.
struct HeldWorkers {
  // Each task reports that it has begun and then blocks at the gate. The constructor returns once
  // all four have begun, so from then on no thread is free and whatever is posted next stays in
  // the queue.
  explicit HeldWorkers(app::Runtime& runtime) {
    for (int i = 0; i < 4; ++i) {
      boost::asio::post(runtime.renders, [this] {
        started.count_down();
        gate.wait();
      });
    }
    started.wait();
  }
  // Opens the gate even when an assertion leaves the test early; otherwise the pool's threads
  // would stay blocked. The object is declared after the fixture so that it goes first.
  ~HeldWorkers() { release(); }
  void release() {
    // The exchange lets just the first call count down. The destructor calls this again after an
    // explicit release, and a latch must not be counted below zero.
    if (!released.exchange(true)) gate.count_down();
  }
  // This count must equal the number of tasks posted above. With a higher one the constructor
  // would never return.
  std::latch started{4};
  std::latch gate{1};
  std::atomic<bool> released{false};
};

// Stands in for frames made earlier: any file at a frame's path counts as that frame.
void seed_frames(const fs::path& dir, int count) {
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "thumb_%04d.jpg", i);
    clip_fixtures::write_file(dir / name, "cached");
  }
}

bool is_jpeg(const fs::path& file) {
  const std::string bytes = clip_fixtures::read_file(file);
  // Every JPEG starts with the bytes FF D8. The length alone would not do, since the seeded text
  // "cached" is also longer than four bytes.
  return bytes.size() > 4 && bytes.substr(0, 2) == "\xFF\xD8";
}

// Only finished frames may lie in a cache directory.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Directories are passed over because the cache directory of a source also holds those of its
    // windows and previews.
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, so the names are sorted to be comparable with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// The indexes stand in the order of the announcements and are deliberately not sorted.
std::vector<int> ready_indexes(const Fixture& f) {
  std::vector<int> indexes;
  for (const json& ready : f.events("thumbnail-ready")) indexes.push_back(ready["index"]);
  return indexes;
}

TEST(ThumbnailCommands, FailuresAnswerWithTheirTexts) {
  Fixture f;
  const std::string missing = (f.shell.dir.path() / "missing.mp4").string();
  const std::string v = f.video.string();
  struct Case {
    const char* command;
    json args;
    const char* text;
  };
  // Several cases are wrong in two ways at once to pin the order of the checks: a missing file
  // with the window 5 to 1 is reported as missing, so the source is checked before the window. A
  // relative path and a directory count as not found too.
  const std::vector<Case> cases = {
      {"start_local_thumbnail_generation",
       {{"source", missing}, {"windowStartSec", 5}, {"windowEndSec", 1}},
       "Source file not found"},
      {"start_local_thumbnail_generation",
       {{"source", "relative.mp4"}, {"windowStartSec", 0}, {"windowEndSec", 1}},
       "Source file not found"},
      {"start_local_thumbnail_generation",
       {{"source", f.shell.dir.path().string()}, {"windowStartSec", 0}, {"windowEndSec", 1}},
       "Source file not found"},
      {"start_local_thumbnail_generation",
       {{"source", v}, {"windowStartSec", 1}, {"windowEndSec", 1}},
       "Invalid thumbnail window"},
      {"start_thumbnail_generation",
       {{"source", missing}, {"durationSec", 0}},
       "Source file not found"},
      {"start_thumbnail_generation", {{"source", v}, {"durationSec", 0}}, "Unknown duration"},
      {"start_thumbnail_generation", {{"source", v}, {"durationSec", -3}}, "Unknown duration"},
      {"extract_preview_frame",
       {{"source", missing}, {"timestampSec", -1}},
       "Source file not found"},
      {"extract_preview_frame", {{"source", v}, {"timestampSec", -0.1}}, "Invalid timestamp"},
  };
  for (const Case& c : cases) {
    const auto answer = f.shell.call(f.table, c.command, c.args);
    EXPECT_FALSE(answer.resolved) << c.command << " " << c.args.dump();
    EXPECT_EQ(answer.value, c.text) << c.command << " " << c.args.dump();
  }
  // A prefetch is only a hint, so the same mistakes that make a strip fail are answered here with
  // a plain null.
  for (const json& args : {json{{"source", missing}, {"windowStartSec", 0}, {"windowEndSec", 1}},
                           json{{"source", v}, {"windowStartSec", 3}, {"windowEndSec", 1}}}) {
    const auto answer = f.shell.call(f.table, "prefetch_local_thumbnails", args);
    EXPECT_TRUE(answer.resolved);
    EXPECT_TRUE(answer.value.is_null());
  }
  // Cancelling a key under which nothing runs is no error, so a caller need not know whether the
  // job has already ended.
  const auto cancelled =
      f.shell.call(f.table, "cancel_thumbnail_generation", {{"cacheKey", "nothing-runs"}});
  EXPECT_TRUE(cancelled.resolved);
  EXPECT_TRUE(cancelled.value.is_null());
  // None of the calls above may have sent an event: refused requests start no job.
  EXPECT_TRUE(f.shell.app.events().empty());
}

TEST(ThumbnailCommands, AWindowDirectoryThatCannotBeMadeIsReported) {
  Fixture f;
  // Plain files lie where the two directories would have to be made, so making them must fail.
  clip_fixtures::write_file(f.cache / "local-0-1", "in the way");
  clip_fixtures::write_file(f.cache / "preview", "in the way");
  const auto window =
      f.shell.call(f.table, "start_local_thumbnail_generation",
                   {{"source", f.video.string()}, {"windowStartSec", 0}, {"windowEndSec", 1.4}});
  ASSERT_FALSE(window.resolved);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // The reason after the colon comes from the system and is left open.
  EXPECT_EQ(window.value.get<std::string>().rfind(
                "Could not create cache directory " + (f.cache / "local-0-1").string() + ": ", 0),
            0u)
      << window.value;
  const auto preview = f.shell.call(f.table, "extract_preview_frame",
                                    {{"source", f.video.string()}, {"timestampSec", 1}});
  ASSERT_FALSE(preview.resolved);
  EXPECT_EQ(preview.value.get<std::string>().rfind(
                "Could not create cache directory " + (f.cache / "preview").string() + ": ", 0),
            0u)
      << preview.value;
  // The file in the way is still there with its content; the command did not clear it to make
  // room.
  EXPECT_EQ(clip_fixtures::read_file(f.cache / "local-0-1"), "in the way");
}

TEST(ThumbnailCommands, AWindowFilmstripArrivesAsEventsAndIsReusedFromTheCache) {
  Fixture f;
  const json args = {{"source", f.video.string()}, {"windowStartSec", 0}, {"windowEndSec", 1.4}};
  const auto started = f.shell.call(f.table, "start_local_thumbnail_generation", args);
  ASSERT_TRUE(started.resolved) << started.value.dump();
  // The directory and the key carry the window's ends in whole seconds, so 0 to 1.4 becomes
  // "local-0-1".
  const std::string job_key = f.key + "-local-0-1";
  EXPECT_EQ(started.value["cacheKey"], job_key);
  // The window of 1.4 s is divided into 14 frames, which gives the interval of 0.1 s checked next.
  EXPECT_EQ(started.value["targetCount"], 14);
  EXPECT_DOUBLE_EQ(started.value["intervalSec"].get<double>(), 0.1);
  EXPECT_EQ(started.value["cachedThumbnails"], json::array());
  EXPECT_EQ(started.value["fullyCached"], false);

  f.wait_for_done(1);
  EXPECT_EQ(f.events("thumbnail-generation-done")[0],
            (json{{"cacheKey", job_key}, {"cancelled", false}}));
  const auto ready = f.events("thumbnail-ready");
  ASSERT_EQ(ready.size(), 14u);
  const fs::path dir = f.cache / "local-0-1";
  for (size_t i = 0; i < ready.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "thumb_%04zu.jpg", i);
    EXPECT_EQ(ready[i]["cacheKey"], job_key);
    // The position among the events equals the frame's index, so without a focus the frames are
    // announced from first to last.
    EXPECT_EQ(ready[i]["index"], i);
    EXPECT_EQ(ready[i]["path"], (dir / name).string());
    EXPECT_NEAR(ready[i]["timestampSec"].get<double>(), 0.1 * static_cast<double>(i), 1e-9);
    EXPECT_TRUE(is_jpeg(dir / name)) << name;
  }
  EXPECT_EQ(names_in(dir).size(), 14u) << "no partial files stay behind";
  EXPECT_FALSE(f.shell.registry.contains(job_key));

  // A window that rounds to the same directory is served from disk with its own times.
  const auto again =
      f.shell.call(f.table, "start_local_thumbnail_generation",
                   {{"source", f.video.string()}, {"windowStartSec", 0.4}, {"windowEndSec", 1.4}});
  ASSERT_TRUE(again.resolved);
  // The start of 0.4 rounds to 0, so this window shares the directory of the first one and finds
  // all its frames there.
  EXPECT_EQ(again.value["fullyCached"], true);
  ASSERT_EQ(again.value["cachedThumbnails"].size(), 14u);
  // The times follow the window asked for and not the one the files were made for: the step is
  // (1.4 - 0.4) / 14, so frame 13 is given as about 1.329 s, while its file was taken at 1.3 s.
  EXPECT_EQ(again.value["cachedThumbnails"][13], (json{{"cacheKey", job_key},
                                                       {"index", 13},
                                                       {"path", (dir / "thumb_0013.jpg").string()},
                                                       {"timestampSec", 0.4 + (1.0 / 14) * 13}}));
  // The 15 events are the 14 frames and the one end of the first job.
  EXPECT_EQ(f.shell.app.events().size(), 15u) << "a fully cached window starts no job";
  EXPECT_FALSE(f.shell.registry.contains(job_key));
}

TEST(ThumbnailCommands, TheWholeSourceStripListsCachedFramesAndExtractsOnlyTheRest) {
  Fixture f;
  // Seeds the frames 0 to 118, so of the 120 in a whole strip just number 119 is missing.
  seed_frames(f.cache, 119);
  const auto started = f.shell.call(f.table, "start_thumbnail_generation",
                                    {{"source", f.video.string()}, {"durationSec", 1.2}});
  ASSERT_TRUE(started.resolved) << started.value.dump();
  EXPECT_EQ(started.value["cacheKey"], f.key);
  EXPECT_EQ(started.value["targetCount"], 120);
  EXPECT_EQ(started.value["cachedThumbnails"].size(), 119u);
  EXPECT_EQ(started.value["cachedThumbnails"][1]["path"], (f.cache / "thumb_0001.jpg").string());
  EXPECT_EQ(started.value["fullyCached"], false);

  f.wait_for_done(1);
  const auto ready = f.events("thumbnail-ready");
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0]["index"], 119);
  // The duration of 1.2 s over 120 frames gives a step of 0.01 s, which puts frame 119 at 1.19 s.
  EXPECT_NEAR(ready[0]["timestampSec"].get<double>(), 1.19, 1e-9);
  EXPECT_TRUE(is_jpeg(f.cache / "thumb_0119.jpg"));
  // The seeded text is still there, so a cached frame was not extracted again.
  EXPECT_EQ(clip_fixtures::read_file(f.cache / "thumb_0000.jpg"), "cached");
}

// Twenty missing frames take two runs of the tool; their events still come in order.
TEST(ThumbnailCommands, TheWholeSourceStripArrivesInOrderOverSeveralPasses) {
  Fixture f;
  // The frames 100 to 119 are left to make. The step is 1.8 / 120 = 0.015 s, so they lie between
  // 1.5 s and 1.785 s, inside the video of 2 s.
  seed_frames(f.cache, 100);
  const auto started = f.shell.call(f.table, "start_thumbnail_generation",
                                    {{"source", f.video.string()}, {"durationSec", 1.8}});
  ASSERT_TRUE(started.resolved) << started.value.dump();
  f.wait_for_done(1);
  const auto ready = f.events("thumbnail-ready");
  ASSERT_EQ(ready.size(), 20u);
  for (size_t k = 0; k < ready.size(); ++k) {
    EXPECT_EQ(ready[k]["index"], 100 + k);
    EXPECT_NEAR(ready[k]["timestampSec"].get<double>(), 0.015 * static_cast<double>(100 + k), 1e-9);
    EXPECT_TRUE(is_jpeg(ready[k]["path"].get<std::string>()));
  }
  EXPECT_EQ(names_in(f.cache).size(), 120u);
}

TEST(ThumbnailCommands, FramesThatCannotBeExtractedAreSkippedAndTheJobStillEnds) {
  Fixture f;
  // The window starts at 30 s, far past the end of the 2 s video. With 12 of its 14 frames seeded,
  // just two extractions are left to fail.
  seed_frames(f.cache / "local-30-31", 12);
  const auto started =
      f.shell.call(f.table, "start_local_thumbnail_generation",
                   {{"source", f.video.string()}, {"windowStartSec", 30}, {"windowEndSec", 31.4}});
  ASSERT_TRUE(started.resolved) << started.value.dump();
  f.wait_for_done(1);
  EXPECT_TRUE(f.events("thumbnail-ready").empty());
  // Frames that fail do not count as a cancel: the job ends in the ordinary way, with fewer frames
  // than it aimed for.
  EXPECT_EQ(f.events("thumbnail-generation-done")[0]["cancelled"], false);
  EXPECT_EQ(names_in(f.cache / "local-30-31").size(), 12u) << "the failed frames left nothing";
}

TEST(ThumbnailCommands, AWindowPastTheSourceEndAnnouncesTheFramesThereInOrder) {
  Fixture f;
  const auto started =
      f.shell.call(f.table, "start_local_thumbnail_generation",
                   {{"source", f.video.string()}, {"windowStartSec", 1}, {"windowEndSec", 2.4}});
  ASSERT_TRUE(started.resolved) << started.value.dump();
  f.wait_for_done(1);
  EXPECT_EQ(f.events("thumbnail-generation-done")[0]["cancelled"], false);
  // Frames at 1.0 to 1.9 s lie inside the 2 s source; 2.0 s and later do not.
  EXPECT_EQ(ready_indexes(f), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // The four frames from 2.0 s to 2.3 s leave no file, not even an empty one, so a later request
  // would not take them for cached.
  EXPECT_EQ(names_in(f.cache / "local-1-2").size(), 10u);
}

// Paused at 0.72 s of the window 0-1.4 s: the frame at 0.7 s has a run of its own, the others
// are dealt in turn to two runs side by side, and every frame is announced nearest first.
TEST(ThumbnailCommands, TheFramesNearestThePauseComeFirstTheNearestInARunOfItsOwn) {
  Fixture f;
  // With -1 for both numbers the fake tool leaves out no frame and hangs at none; it just records
  // which frames each run was asked for.
  const video_fakes::FakeFrameTool tool(f.shell.dir.path(), -1, -1);
  const auto started = f.shell.call(f.table, "start_local_thumbnail_generation",
                                    {{"source", f.video.string()},
                                     {"windowStartSec", 0},
                                     {"windowEndSec", 1.4},
                                     {"focusSec", 0.72}});
  ASSERT_TRUE(started.resolved) << started.value.dump();
  f.wait_for_done(1);
  // The order is that of the distance from 0.72 s: frame 7 is 0.02 s away, frame 8 is 0.08 s and
  // frame 6 is 0.12 s. Near the start of the window the sides no longer alternate: frame 13 is
  // 0.58 s away, before frame 1 with 0.62 s and frame 0 with 0.72 s.
  EXPECT_EQ(ready_indexes(f), (std::vector<int>{7, 8, 6, 9, 5, 10, 4, 11, 3, 12, 2, 13, 1, 0}));
  auto passes = tool.passes();
  // Runs that go side by side may start in either order, so the recorded passes are sorted before
  // they are compared.
  std::sort(passes.begin(), passes.end());
  // After frame 7 the rest is dealt out as 8, 6, 9, 5 and so on. One run gets 8, 9, 10, 11, 12, 13
  // and at last 0, the other gets 6 down to 1. Within a run the nearest frame still comes first.
  EXPECT_EQ(passes, (std::vector<std::string>{
                        "thumb_0006.jpg thumb_0005.jpg thumb_0004.jpg thumb_0003.jpg "
                        "thumb_0002.jpg thumb_0001.jpg",
                        "thumb_0007.jpg",
                        "thumb_0008.jpg thumb_0009.jpg thumb_0010.jpg thumb_0011.jpg "
                        "thumb_0012.jpg thumb_0013.jpg thumb_0000.jpg",
                    }));
  EXPECT_EQ(names_in(f.cache / "local-0-1").size(), 14u);
}

// With a scrubbing copy kept for the source, the strip's frames are taken from the copy.
TEST(ThumbnailCommands, AKeptScrubbingCopyIsTheStripsSource) {
  Fixture f;
  // The copy is made by a direct call that returns when it is complete, so it is there before the
  // strip starts.
  const auto copy = video::scrubbing_copy::ensure_scrubbing_copy(f.shell.app, f.video);
  ASSERT_TRUE(copy.ok()) << copy.error().message;
  const auto started =
      f.shell.call(f.table, "start_local_thumbnail_generation",
                   {{"source", f.video.string()}, {"windowStartSec", 0}, {"windowEndSec", 1.4}});
  ASSERT_TRUE(started.resolved) << started.value.dump();
  f.wait_for_done(1);
  ASSERT_EQ(ready_indexes(f).size(), 14u);
  const fs::path dir = f.cache / "local-0-1";
  for (const int i : {0, 9}) {
    const fs::path from_copy = f.shell.dir.path() / ("copy-" + std::to_string(i) + ".jpg");
    // Takes the same frame from the copy directly, at the time and with the size of 160 that the
    // strip uses, as the pattern to compare with.
    ASSERT_TRUE(video::thumbnails::extract_thumbnail_frame(copy->path, from_copy, 0.1 * i, 160));
    char name[32];
    std::snprintf(name, sizeof name, "thumb_%04d.jpg", i);
    // Whole files are compared, since a frame cut from the source would look much the same but
    // come from other pixels.
    EXPECT_EQ(clip_fixtures::read_file(dir / name), clip_fixtures::read_file(from_copy)) << name;
  }
}

// A frame a pass leaves out gets a run of its own and keeps its place in order.
TEST(ThumbnailCommands, AFrameThePassMissesIsExtractedOnItsOwn) {
  Fixture f;
  // The 5 is a position within a pass, counted from 0, so a pass leaves out its sixth frame. A
  // pass with fewer frames is not affected.
  const video_fakes::FakeFrameTool tool(f.shell.dir.path(), 5, -1);
  const auto started =
      f.shell.call(f.table, "start_local_thumbnail_generation",
                   {{"source", f.video.string()}, {"windowStartSec", 0}, {"windowEndSec", 1.4}});
  ASSERT_TRUE(started.resolved) << started.value.dump();
  f.wait_for_done(1);
  // Frame 11 is made later than its neighbours, yet it is announced before 12 and 13: frames that
  // are ready early are held until their turn comes.
  EXPECT_EQ(ready_indexes(f), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  // The passes are [0], [1, 3, ..., 13] and [2, 4, ..., 12]; each leaves out its sixth.
  const fs::path dir = f.cache / "local-0-1";
  // The fake tool writes into each file how it was made. Frame 9 is at position 4 of the pass 1,
  // 3, 5, 7, 9, 11, 13; frame 11 is at position 5 and so had to be made by a run of its own.
  EXPECT_EQ(clip_fixtures::read_file(dir / "thumb_0009.jpg"), "pass 4\n");
  EXPECT_EQ(clip_fixtures::read_file(dir / "thumb_0011.jpg"), "single\n");
  // In the pass 2, 4, 6, 8, 10, 12 the sixth frame is 12, so it too comes from a single run.
  EXPECT_EQ(clip_fixtures::read_file(dir / "thumb_0012.jpg"), "single\n");
  EXPECT_EQ(clip_fixtures::read_file(dir / "thumb_0013.jpg"), "pass 6\n");
  EXPECT_EQ(names_in(dir).size(), 14u);
}

// Both passes that run beside the first hang at their fourth frame; a cancel kills both.
TEST(ThumbnailCommands, CancellingARunningFilmstripKillsItsTools) {
  Fixture f;
  // The 3 is again a position counted from 0: each longer pass finishes three frames and hangs at
  // its fourth.
  const video_fakes::FakeFrameTool tool(f.shell.dir.path(), -1, 3);
  const auto started =
      f.shell.call(f.table, "start_local_thumbnail_generation",
                   {{"source", f.video.string()}, {"windowStartSec", 0}, {"windowEndSec", 1.4}});
  ASSERT_TRUE(started.resolved) << started.value.dump();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The cancel must not come before both tools hang, or the set of frames finished by then would
  // depend on timing.
  while (tool.hung_runs() < 2 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(tool.hung_runs(), 2u);
  ASSERT_TRUE(tool.hung_process_alive());
  const auto cancel_at = std::chrono::steady_clock::now();
  f.shell.call(f.table, "cancel_thumbnail_generation", {{"cacheKey", started.value["cacheKey"]}});
  f.wait_for_done(1);
  // The tools would not end by themselves, so an end within five seconds shows that the cancel
  // reaches them while they run and not just between two frames.
  EXPECT_LT(std::chrono::steady_clock::now() - cancel_at, std::chrono::seconds(5));
  EXPECT_FALSE(tool.hung_process_alive());
  EXPECT_EQ(f.events("thumbnail-generation-done")[0],
            (json{{"cacheKey", started.value["cacheKey"]}, {"cancelled", true}}));
  // Frame 0 comes from the first pass, 1, 3 and 5 from the second and 2, 4 and 6 from the third.
  // The passes hang at 7 and 8, so the unbroken row ends at 6.
  EXPECT_EQ(ready_indexes(f), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  // The files on disk match the announced frames exactly, so the two frames in progress left
  // nothing behind.
  EXPECT_EQ(names_in(f.cache / "local-0-1"),
            (std::vector<std::string>{"thumb_0000.jpg", "thumb_0001.jpg", "thumb_0002.jpg",
                                      "thumb_0003.jpg", "thumb_0004.jpg", "thumb_0005.jpg",
                                      "thumb_0006.jpg"}));
}

TEST(ThumbnailCommands, CancellingStopsTheJobBeforeItsNextFrame) {
  Fixture f;
  // With the pool held, the job is still in the queue when the cancel arrives, which makes the
  // outcome independent of timing.
  HeldWorkers held(f.shell.runtime);
  auto started =
      video::thumbnails::start_local_thumbnail_generation(f.shell.ctx, f.video.string(), 0, 1.4);
  ASSERT_TRUE(started.ok());
  const auto cancelled =
      f.shell.call(f.table, "cancel_thumbnail_generation", {{"cacheKey", started->cache_key}});
  EXPECT_TRUE(cancelled.resolved);
  held.release();
  // A job cancelled before it ran must still send its end, since a listener would otherwise wait
  // for it forever.
  f.wait_for_done(1);
  EXPECT_EQ(f.events("thumbnail-generation-done")[0],
            (json{{"cacheKey", started->cache_key}, {"cancelled", true}}));
  EXPECT_TRUE(f.events("thumbnail-ready").empty());
  // The window's directory was made although no frame was; listing a directory that does not exist
  // would throw.
  EXPECT_TRUE(names_in(f.cache / "local-0-1").empty());
  EXPECT_FALSE(f.shell.registry.contains(started->cache_key));
}

TEST(ThumbnailCommands, ANewFilmstripSupersedesTheRunningOneButNotThePrefetch) {
  Fixture f;
  // With 12 of 14 frames in place, each window has just the frames 12 and 13 left to make, which
  // keeps the expected events few.
  seed_frames(f.cache / "local-0-1", 12);
  seed_frames(f.cache / "local-1-1", 12);
  HeldWorkers held(f.shell.runtime);
  auto& ctx = f.shell.ctx;
  // The window from 0.6 s rounds to "local-1-1". A prefetch is registered under a key that starts
  // with "prefetch-", apart from the strips. All three jobs are queued before any can run, so the
  // second strip surely meets the first one unfinished.
  video::thumbnails::prefetch_local_thumbnails(ctx, f.video.string(), 0.6, 1.4);
  auto first = video::thumbnails::start_local_thumbnail_generation(ctx, f.video.string(), 0, 1.4);
  auto second = video::thumbnails::start_local_thumbnail_generation(ctx, f.video.string(), 0, 1.4);
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_EQ(first->cache_key, second->cache_key);
  held.release();
  f.wait_for_done(2);
  // The two done events say nothing about the prefetch, which may still be at work, so its key is
  // awaited separately before its files are checked.
  f.wait_while_registered("prefetch-" + f.key + "-local-1-1");

  auto done = f.events("thumbnail-generation-done");
  ASSERT_EQ(done.size(), 2u);
  // Which of the two jobs reports its end first is not fixed, so the cancelled one is sorted to
  // the front.
  std::sort(done.begin(), done.end(),
            [](const json& a, const json& b) { return a["cancelled"] && !b["cancelled"]; });
  EXPECT_EQ(done[0], (json{{"cacheKey", first->cache_key}, {"cancelled", true}}));
  EXPECT_EQ(done[1], (json{{"cacheKey", first->cache_key}, {"cancelled", false}}));
  const auto ready = f.events("thumbnail-ready");
  ASSERT_EQ(ready.size(), 2u) << "only the second job announces frames";
  EXPECT_EQ(ready[0]["index"], 12);
  EXPECT_EQ(ready[1]["index"], 13);
  EXPECT_TRUE(is_jpeg(f.cache / "local-1-1" / "thumb_0013.jpg"));
  // The prefetch ran to its end without a word and left its window complete.
  EXPECT_EQ(names_in(f.cache / "local-1-1").size(), 14u);
  EXPECT_EQ(names_in(f.cache / "local-0-1").size(), 14u);
  // Two ends and two frames make four events; a fifth would have come from the prefetch or from
  // the superseded strip.
  EXPECT_EQ(f.shell.app.events().size(), 4u);
}

TEST(ThumbnailCommands, PrefetchFillsTheWindowSilently) {
  Fixture f;
  seed_frames(f.cache / "local-0-1", 12);
  const json args = {{"source", f.video.string()}, {"windowStartSec", 0}, {"windowEndSec", 1.4}};
  const auto answer = f.shell.call(f.table, "prefetch_local_thumbnails", args);
  ASSERT_TRUE(answer.resolved);
  EXPECT_TRUE(answer.value.is_null());
  // The registry is the one sign of a prefetch's end, as no event tells of it.
  f.wait_while_registered("prefetch-" + f.key + "-local-0-1");
  EXPECT_TRUE(f.shell.app.events().empty());
  const auto started = f.shell.call(f.table, "start_local_thumbnail_generation", args);
  ASSERT_TRUE(started.resolved);
  // The purpose of a prefetch: the strip asked for next finds its whole window on disk.
  EXPECT_EQ(started.value["fullyCached"], true);
  EXPECT_EQ(started.value["cachedThumbnails"].size(), 14u);
  // Frame 13 was not seeded, so a real picture there shows that the prefetch did the extracting.
  EXPECT_TRUE(is_jpeg(f.cache / "local-0-1" / "thumb_0013.jpg"));
}

TEST(ThumbnailCommands, PreviewFramesShareOneFilePerStep) {
  Fixture f;
  const fs::path dir = f.cache / "preview";
  // Both times round to 0.4, the nearest tenth of a second, and so lead to the same file.
  for (double t : {0.39, 0.41}) {
    const auto answer = f.shell.call(f.table, "extract_preview_frame",
                                     {{"source", f.video.string()}, {"timestampSec", t}});
    ASSERT_TRUE(answer.resolved) << answer.value.dump();
    EXPECT_EQ(answer.value, (dir / "preview_0.4.jpg").string());
  }
  const auto zero = f.shell.call(f.table, "extract_preview_frame",
                                 {{"source", f.video.string()}, {"timestampSec", 0}});
  // Zero is a valid time, while the failure cases refuse -0.1. The name keeps its decimal place.
  EXPECT_EQ(zero.value, (dir / "preview_0.0.jpg").string());
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"preview_0.0.jpg", "preview_0.4.jpg"}));
  EXPECT_TRUE(is_jpeg(dir / "preview_0.4.jpg"));

  const auto late = f.shell.call(f.table, "extract_preview_frame",
                                 {{"source", f.video.string()}, {"timestampSec", 40}});
  EXPECT_FALSE(late.resolved);
  EXPECT_EQ(late.value, "Could not extract preview frame");
  // The failed request for 40 s, past the end of the video, left no file that a later request
  // could mistake for a preview.
  EXPECT_EQ(names_in(dir).size(), 2u);
  EXPECT_TRUE(f.shell.app.events().empty());
}

TEST(ThumbnailFrames, AKilledExtractionLeavesNoFile) {
  Fixture f;
  const fs::path dir = f.shell.dir.path() / "frames";
  fs::create_directories(dir);
  // A limit of 1 ms is far too short for the tool to start and write a frame, so the run is
  // killed. The call reports the failure by returning false.
  EXPECT_FALSE(video::thumbnails::extract_thumbnail_frame(f.video, dir / "thumb_0000.jpg", 0.5, 160,
                                                          std::chrono::milliseconds(1)));
  EXPECT_TRUE(names_in(dir).empty());
  // The same path works once the usual time is allowed, so the killed run left nothing that stands
  // in the way of another try.
  EXPECT_TRUE(
      video::thumbnails::extract_thumbnail_frame(f.video, dir / "thumb_0000.jpg", 0.5, 160));
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"thumb_0000.jpg"});
}

}  // namespace
