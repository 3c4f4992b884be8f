// What the user asks for beside background work, through the real commands: an 8 s clip
// save and a filmstrip on an idle program, then the same right after five matches were
// opened (each probed, made playable and given its scrubbing copy, as the page opens a
// video), alternated in one run. background_lane.sh runs it on two cores and on all.
//
//   bench_background_lane <data dir> <runs> <source> <match 1> ... <match 5>
//
// Prints each run's seconds and the medians' ratios (goal: at most 1.2).

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime.hpp"
#include "composition/command_table.hpp"
#include "render/bench_shell.hpp"
#include "tracking/tracker_hub.hpp"
#include "video/media/scrubbing_copy.hpp"
#include "video/media/thumbnail_jobs.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench_shell::median;
using bench_shell::PromiseReply;

// Counts the filmstrip's done events.
class LaneApp : public bench_shell::BenchApp {
 public:
  using BenchApp::BenchApp;
  // The mutex lets commands report from another thread than the one waiting. Other events are
  // dropped here, so they don't touch the count.
  void emit(std::string_view name, const nlohmann::ordered_json&) override {
    if (name != "thumbnail-generation-done") return;
    std::lock_guard lock(mutex_);
    ++done_;
    changed_.notify_all();
  }
  // Waits for a running total, not for the next event, so a filmstrip that finishes before this
  // call isn't missed.
  void wait_for_done(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int done_ = 0;
};

// What the commands work on, kept for the whole benchmark. Member order matters: ctx is built from
// app, registry, hub and runtime, so they have to be declared before it.
struct Bench {
  explicit Bench(fs::path dir) : app(std::move(dir)) {}
  LaneApp app;
  video::ThumbnailJobRegistry registry;
  tracking::TrackerHub hub;
  app::Runtime runtime;
  app::CommandContext ctx{app, registry, hub, runtime};
  app::CommandTable table = composition::build_command_table();
  int filmstrips = 0;

  // Dispatches a command and returns a future for its reply: whether it succeeded, and its text.
  // Callers that need the reply call get(); open_matches keeps the future instead, to let a copy
  // run on.
  std::future<std::pair<bool, std::string>> start(const char* name, nlohmann::json args) {
    auto reply = std::make_shared<PromiseReply>();
    auto answer = reply->promise.get_future();
    app::dispatch_command(table, name, std::move(args), ctx, reply);
    return answer;
  }
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times from the call to the reply, on a cut from 60 to 68 s with its pause in the middle. A
// failed save is reported, but its time is still returned.
double save(Bench& bench, const std::string& source, int run) {
  const auto start = Clock::now();
  auto answer = bench
                    .start("save_clip", {{"source", source},
                                         {"sourceDisplayName", "match.mp4"},
                                         {"clipName", "Clip " + std::to_string(run)},
                                         {"startSec", 60.0},
                                         {"endSec", 68.0},
                                         {"pausePointSec", 64.0},
                                         {"createdAt", "2026-05-01T10:00:00.000Z"},
                                         {"locationType", "workspace"},
                                         {"freezeDurationSec", 2.0}})
                    .get();
  if (!answer.first) std::cerr << "save failed: " << answer.second << "\n";
  return seconds_since(start);
}

// Clears the cache before the clock starts, then waits twice: for the reply to the start command,
// and for the done event that marks the end of the filmstrip.
double filmstrip(Bench& bench, const std::string& source, const fs::path& data) {
  std::error_code ec;
  fs::remove_all(data / "thumbnail-cache", ec);  // every frame made anew
  const auto start = Clock::now();
  auto answer = bench
                    .start("start_local_thumbnail_generation",
                           {{"source", source}, {"windowStartSec", 30.0}, {"windowEndSec", 120.0}})
                    .get();
  if (!answer.first) {
    std::cerr << "filmstrip failed: " << answer.second << "\n";
    return 0;
  }
  // Raised after a successful start alone: the third filmstrip waits for three done events.
  // Counting a failed start would make later waits ask for one event too many.
  bench.app.wait_for_done(++bench.filmstrips);
  return seconds_since(start);
}

// Opens the matches as the page does and waits until the last one's copy is being encoded.
std::vector<std::future<std::pair<bool, std::string>>> open_matches(
    Bench& bench, const std::vector<std::string>& matches, const fs::path& data) {
  // Probing and the playable source are waited for match by match; the copies are left running and
  // returned, so main can time other work beside them.
  std::vector<std::future<std::pair<bool, std::string>>> copies;
  for (const auto& match : matches) {
    bench.start("probe_video", {{"path", match}}).get();
    bench.start("ensure_playable_source", {{"path", match}}).get();
    copies.push_back(bench.start("ensure_scrubbing_copy", {{"path", match}}));
  }
  const auto dir = data / std::string(video::scrubbing_copy::kCacheDir);
  // Polls for the last match's .pieces entry; returning sooner could start the busy measurements
  // before that encoding has begun.
  const auto key = video::scrubbing_copy::copy_key(matches.back());
  while (!fs::exists(dir / (*key + ".pieces"))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return copies;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    std::cerr << "usage: bench_background_lane <data dir> <runs> <source> <match 1..5>\n";
    return 2;
  }
  const fs::path data = argv[1];
  const int runs = std::max(1, std::atoi(argv[2]));
  const std::string source = argv[3];
  const std::vector<std::string> matches(argv + 4, argv + 9);
  Bench bench(data);
  std::vector<double> idle_saves, busy_saves, idle_strips, busy_strips;
  for (int run = 1; run <= runs; ++run) {
    idle_saves.push_back(save(bench, source, run));
    idle_strips.push_back(filmstrip(bench, source, data));
    auto copies = open_matches(bench, matches, data);
    busy_saves.push_back(save(bench, source, run));
    busy_strips.push_back(filmstrip(bench, source, data));
    bench.start("forget_source_video", nlohmann::json::object()).get();
    // Every copy has to answer before the cache is removed and the next idle half starts;
    // otherwise background work could run on into it.
    for (auto& copy : copies) copy.get();
    std::error_code ec;
    // An old .pieces entry left here would let the next open_matches return before the last match
    // was being encoded again.
    fs::remove_all(data / std::string(video::scrubbing_copy::kCacheDir), ec);
    std::cout << "run " << run << ": save " << idle_saves.back() << " s idle, " << busy_saves.back()
              << " s with copies; filmstrip " << idle_strips.back() << " s idle, "
              << busy_strips.back() << " s with copies\n";
  }
  // Divides the medians, not run by run: 2.3 s busy over 2.0 s idle is 1.15 and meets the goal.
  std::cout << "median ratio with copies / idle: save " << median(busy_saves) / median(idle_saves)
            << ", filmstrip " << median(busy_strips) / median(idle_strips)
            << " (goal: at most 1.2)\n";
  return 0;
}
