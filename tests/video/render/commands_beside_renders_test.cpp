// Short commands answer at once while saves and filmstrip jobs keep ffmpeg busy.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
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
using Clock = std::chrono::steady_clock;

std::future<testing_support::Answer> start(TestShell& shell, const app::CommandTable& table,
                                           const char* name, json args) {
  auto reply = std::make_shared<PromiseReply>();
  auto answer = reply->future();
  EXPECT_TRUE(app::dispatch_command(table, name, std::move(args), shell.ctx, reply));
  return answer;
}

TEST(CommandsBesideRenders, ProbesAnswerWithinASecondWhileSavesAndFilmstripsRun) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto source = make_fixture(shell.dir.path(), Fixture::Sine48k, 40);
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

  for (const char* name : {"source_exists", "probe_video"}) {
    const auto asked = Clock::now();
    auto answer = start(shell, table, name, {{"path", source.string()}});
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(1)), std::future_status::ready) << name;
    EXPECT_TRUE(answer.get().resolved) << name;
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1)) << name;
  }
  // The saves were still rendering when the probes answered, so the check meant something.
  EXPECT_NE(long_jobs.front().wait_for(std::chrono::seconds(0)), std::future_status::ready);
  for (auto& job : long_jobs) {
    ASSERT_EQ(job.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_TRUE(job.get().resolved);
  }
}

}  // namespace
