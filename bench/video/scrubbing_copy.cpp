// The scrubbing copy of a match through the real command, against a plain ffmpeg decode of
// the same source's pictures in the same run (the two alternate, run by run): how many
// times real time the copy is made, and how long after the request its pieces first reach
// a minute in (a build that announces no pieces reaches it with the whole copy).
// scrubbing_copy.sh runs it on two cores and on all.
//
//   bench_scrubbing_copy <data dir> <runs> <source> <source seconds>
//
// Goal: at least 4x real time on two cores, and the first minute within 20 s.

#include "video/media/scrubbing_copy.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/runtime.hpp"
#include "base/sidecar.hpp"
#include "composition/command_table.hpp"
#include "render/bench_shell.hpp"
#include "tracking/tracker_hub.hpp"
#include "video/media/thumbnail_jobs.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench_shell::median;
using bench_shell::PromiseReply;

constexpr double kFirstMinute = 60;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Notes when the announced pieces first reach the first minute.
class PieceApp : public bench_shell::BenchApp {
 public:
  using BenchApp::BenchApp;
  void emit(std::string_view name, const nlohmann::ordered_json& payload) override {
    if (name != "scrubbing-copy-piece") return;
    std::lock_guard lock(mutex_);
    ++pieces_;
    if (!first_minute_ && payload.value("endSec", 0.0) >= kFirstMinute) {
      first_minute_ = seconds_since(started_);
    }
  }
  void start() {
    std::lock_guard lock(mutex_);
    started_ = Clock::now();
    first_minute_.reset();
    pieces_ = 0;
  }
  std::pair<std::optional<double>, int> seen() {
    std::lock_guard lock(mutex_);
    return {first_minute_, pieces_};
  }

 private:
  std::mutex mutex_;
  Clock::time_point started_;
  std::optional<double> first_minute_;
  int pieces_ = 0;
};

struct Bench {
  explicit Bench(fs::path dir) : app(std::move(dir)) {}
  PieceApp app;
  video::ThumbnailJobRegistry registry;
  tracking::TrackerHub hub;
  app::Runtime runtime;
  app::CommandContext ctx{app, registry, hub, runtime};
  app::CommandTable table = composition::build_command_table();
};

struct CopyRun {
  double seconds = 0;
  double first_minute = 0;
  int pieces = 0;
};

CopyRun make_copy(Bench& bench, const std::string& source, const fs::path& data) {
  std::error_code ec;
  fs::remove_all(data / std::string(video::scrubbing_copy::kCacheDir), ec);
  auto reply = std::make_shared<PromiseReply>();
  auto answer = reply->promise.get_future();
  bench.app.start();
  const auto start = Clock::now();
  app::dispatch_command(bench.table, "ensure_scrubbing_copy", {{"path", source}}, bench.ctx, reply);
  const auto [ok, text] = answer.get();
  CopyRun run{seconds_since(start), 0, 0};
  if (!ok) std::cerr << "copy failed: " << text << "\n";
  const auto [first_minute, pieces] = bench.app.seen();
  run.first_minute = first_minute.value_or(run.seconds);
  run.pieces = pieces;
  return run;
}

// What every copy must do at least: decode the source's pictures.
double plain_decode(const std::string& source) {
  auto command = base::sidecar::make_command("ffmpeg");
  if (!command) return 0;
  command->args = {"-v", "error", "-i", source, "-map", "0:v:0", "-f", "null", "-"};
  const auto start = Clock::now();
  auto run = base::sidecar::run_to_end(*command);
  if (!run || run->exit_code != 0) std::cerr << "plain decode failed\n";
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: bench_scrubbing_copy <data dir> <runs> <source> <source seconds>\n";
    return 2;
  }
  const fs::path data = argv[1];
  const int runs = std::max(1, std::atoi(argv[2]));
  const std::string source = argv[3];
  const double length = std::atof(argv[4]);
  Bench bench(data);
  std::vector<double> copies, decodes, first_minutes;
  for (int run = 1; run <= runs; ++run) {
    // Every other run the decode goes first, so that neither gains from the other's caches.
    CopyRun copy;
    double decode = 0;
    if (run % 2) {
      decode = plain_decode(source);
      copy = make_copy(bench, source, data);
    } else {
      copy = make_copy(bench, source, data);
      decode = plain_decode(source);
    }
    copies.push_back(copy.seconds);
    decodes.push_back(decode);
    first_minutes.push_back(copy.first_minute);
    std::cout << "run " << run << ": copy " << copy.seconds << " s (" << length / copy.seconds
              << "x real time, " << copy.pieces << " pieces announced, the first minute after "
              << copy.first_minute << " s); plain decode " << decode << " s (" << length / decode
              << "x real time)\n";
  }
  std::cout << "median: copy " << length / median(copies) << "x real time, plain decode "
            << length / median(decodes) << "x real time (copy / decode "
            << median(copies) / median(decodes) << "); the first minute after "
            << median(first_minutes) << " s (goal: at least 4x real time, the first minute "
            << "within 20 s)\n";
  return 0;
}
