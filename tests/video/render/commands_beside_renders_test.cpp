// Short commands answer at once while saves and filmstrip jobs keep ffmpeg busy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <sstream>
#include <vector>

#include "composition/command_table.hpp"
#include "support/fake_app.hpp"
#include "video/render_media.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace render_media;
using testing_support::PromiseReply;
using testing_support::TestShell;

std::future<testing_support::Answer> start(TestShell& shell, const app::CommandTable& table,
                                           const char* name, json args) {
  auto reply = std::make_shared<PromiseReply>();
  auto answer = reply->future();
  EXPECT_TRUE(app::dispatch_command(table, name, std::move(args), shell.ctx, reply));
  return answer;
}

// Standard error into a file while alive, so the timing lines of the saves can be read.
class CapturedStderr {
 public:
  explicit CapturedStderr(const fs::path& file) : file_(file), saved_(::dup(STDERR_FILENO)) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~CapturedStderr() { restore(); }
  std::string text() {
    restore();
    return read_bytes(file_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  fs::path file_;
  int saved_;
};

// The same picture with sound the web view cannot play, so opening it makes a proxy.
fs::path make_unplayable(const fs::path& source) {
  const auto out = source.parent_path() / "pcm.mov";
  ffmpeg({"-i", source.string(), "-c:v", "copy", "-c:a", "pcm_s16le", out.string()});
  return out;
}

TEST(CommandsBesideRenders, ProbesAnswerWhileSavesAndFilmstripsStillRun) {
  TestShell shell;
  CapturedStderr captured(shell.dir.path() / "stderr.txt");
  const auto table = composition::build_command_table();
  const auto source = make_fixture(shell.dir.path(), Fixture::Sine48k, 40);
  shell.app.grant_file_access(source);
  std::vector<std::future<testing_support::Answer>> long_jobs;
  for (int i = 0; i < 4; ++i) {
    long_jobs.push_back(start(shell, table, "save_clip",
                              {{"source", source.string()},
                               {"sourceDisplayName", "match.mp4"},
                               {"clipName", "Clip " + std::to_string(i)},
                               {"startSec", 0.5},
                               {"endSec", 39.5},
                               {"pausePointSec", 20},
                               {"createdAt", "2026-05-01T10:00:00.000Z"},
                               {"locationType", "workspace"},
                               {"freezeDurationSec", 3}}));
  }
  for (double window : {0.0, 20.0}) {
    long_jobs.push_back(start(
        shell, table, "start_local_thumbnail_generation",
        {{"source", source.string()}, {"windowStartSec", window}, {"windowEndSec", window + 20}}));
  }
  // Four openings of a source that needs a proxy: one converts, three wait for it.
  const auto unplayable = make_unplayable(source);
  for (int i = 0; i < 4; ++i) {
    long_jobs.push_back(
        start(shell, table, "ensure_playable_source", {{"path", unplayable.string()}}));
  }

  // Not a timing: a probe queued behind the renders could only answer once a save ended.
  for (const char* name : {"source_exists", "probe_video"}) {
    auto answer = start(shell, table, name, {{"path", source.string()}});
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready) << name;
    EXPECT_TRUE(answer.get().resolved) << name;
    for (int i = 0; i < 4; ++i) {
      EXPECT_NE(long_jobs[i].wait_for(std::chrono::seconds(0)), std::future_status::ready)
          << name << " answered only after a save had finished";
    }
  }
  for (auto& job : long_jobs) {
    ASSERT_EQ(job.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_TRUE(job.get().resolved);
  }
  // Each save's timing line comes out whole, never mixed with another's.
  const std::regex line(
      R"(\[ClipSavePerf\] tracking bake: \d+ms \| bake\(before/frozen/after\+concat\): \d+ms \| )"
      R"(thumbnail: \d+ms \| metadata: \d+ms \| total: \d+ms)");
  std::istringstream lines(captured.text());
  int timing_lines = 0;
  for (std::string l; std::getline(lines, l);) {
    if (l.find("[ClipSavePerf]") == std::string::npos) continue;
    EXPECT_TRUE(std::regex_match(l, line)) << l;
    ++timing_lines;
  }
  EXPECT_EQ(timing_lines, 4);
}

}  // namespace
