// One window filmstrip through the real command, as the page asks for it: from the call of
// start_local_thumbnail_generation until its "thumbnail-generation-done", in a fresh data
// directory so no frame comes from the cache. filmstrip.sh times it against one plain ffmpeg
// run that extracts the same frames.
//
//   bench_filmstrip <source> <window start> <window end> [frames dir]
//
// Prints when the first frame was announced and how many were; with a frames dir, copies the frames
// there so the script can compare them with the baseline's.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app_handle.hpp"
#include "app/config.hpp"
#include "app/dispatcher.hpp"
#include "app/runtime.hpp"
#include "composition/command_table.hpp"
#include "tracking/tracker_hub.hpp"
#include "video/media/thumbnail_jobs.hpp"

namespace {

namespace fs = std::filesystem;

class BenchApp : public app::AppHandle {
 public:
  explicit BenchApp(fs::path dir) : dir_(std::move(dir)) {}
  const app::Config& config() const override { return app::carried_config(); }
  base::Result<fs::path> app_data_dir() const override { return dir_; }
  void emit(std::string_view name, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    if (name == "thumbnail-ready") {
      if (ready_ == 0) first_at_ = std::chrono::steady_clock::now();
      ++ready_;
      last_frame_ = payload["path"].get<std::string>();
    }
    if (name == "thumbnail-generation-done") done_ = true;
    changed_.notify_all();
  }
  base::Result<app::Channel> open_channel(const nlohmann::json&) override {
    return base::fail("no channels here");
  }
  void grant_file_access(const fs::path&) override {}
  // Every file a benchmark names is one it made itself.
  bool may_read_file(const fs::path&) const override { return true; }

  // A start that failed ends the wait as well.
  void give_up() {
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }

  int wait_for_done() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_; });
    return ready_;
  }
  fs::path last_frame() {
    std::lock_guard lock(mutex_);
    return last_frame_;
  }
  std::chrono::steady_clock::time_point first_at() {
    std::lock_guard lock(mutex_);
    return first_at_;
  }

 private:
  fs::path dir_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int ready_ = 0;
  bool done_ = false;
  fs::path last_frame_;
  std::chrono::steady_clock::time_point first_at_;
};

class StartReply : public app::Reply {
 public:
  explicit StartReply(BenchApp& app) : app_(app) {}
  void resolve(std::string) override {}
  void reject(std::string json) override {
    std::cerr << "failed: " << json << "\n";
    app_.give_up();
  }

 private:
  BenchApp& app_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: bench_filmstrip <source> <window start> <window end> [frames dir]\n";
    return 2;
  }
  char dir_template[] = "/tmp/quorvane-filmstrip.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const fs::path data_dir = dir_template;
  int ready = 0;
  {
    BenchApp bench_app(data_dir);
    video::ThumbnailJobRegistry registry;
    tracking::TrackerHub hub;
    app::Runtime runtime;
    app::CommandContext ctx{bench_app, registry, hub, runtime};
    const auto table = composition::build_command_table();
    // Paused in the middle of the window, as the editor centres it on the pause.
    const double start = std::atof(argv[2]);
    const double end = std::atof(argv[3]);
    nlohmann::json args{{"source", argv[1]},
                        {"windowStartSec", start},
                        {"windowEndSec", end},
                        {"focusSec", (start + end) / 2}};
    const auto asked_at = std::chrono::steady_clock::now();
    app::dispatch_command(table, "start_local_thumbnail_generation", std::move(args), ctx,
                          std::make_shared<StartReply>(bench_app));
    ready = bench_app.wait_for_done();
    if (ready > 0) {
      const auto first = bench_app.first_at() - asked_at;
      std::cout << "first frame after "
                << std::chrono::duration_cast<std::chrono::milliseconds>(first).count() << " ms\n";
    }
    if (argc == 5 && ready > 0) {
      std::error_code ec;
      fs::create_directories(argv[4], ec);
      for (const auto& entry : fs::directory_iterator(bench_app.last_frame().parent_path())) {
        fs::copy_file(entry.path(), fs::path(argv[4]) / entry.path().filename(),
                      fs::copy_options::overwrite_existing, ec);
      }
    }
  }
  std::error_code ec;
  fs::remove_all(data_dir, ec);
  std::cout << ready << " frames\n";
  return ready == 14 ? 0 : 1;
}
