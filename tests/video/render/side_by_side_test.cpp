/*
 * Runs a long-lived child process beside a piece that fails, and checks that the failure is what
 * gets reported and that the child is gone by then.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/sidecar.hpp"
#include "support/fake_app.hpp"
#include "video/render/clip_render.hpp"

namespace {

using namespace std::chrono_literals;

// The id a tool wrote into `file`, once it has written it.
pid_t written_pid(const std::filesystem::path& file) {
  pid_t pid = 0;
  // Waits about 5 s at most (500 tries, 10 ms apart); a missing or empty file leaves 0.
  for (int i = 0; i < 500 && pid <= 0; ++i) {
    std::ifstream(file) >> pid;
    if (pid <= 0) std::this_thread::sleep_for(10ms);
  }
  return pid;
}

TEST(SideBySide, FailingPieceStopsItsNeighboursBeforeAnswering) {
  testing_support::TempDir dir;
  const auto pid_file = dir.path() / "pid";
  const std::vector<video::clip::Piece> pieces{
      [&](std::stop_token t) -> base::Result<void> {
        // `exec` keeps the shell's id, so the id in the file is also that of `sleep`.
        auto run = base::sidecar::run_to_end(
            {"/bin/sh", {"-c", "echo $$ > '" + pid_file.string() + "'; exec sleep 30"}}, t);
        if (run && run->ending == base::sidecar::Ending::Stopped) return base::fail("stopped");
        return {};
      },
      [&](std::stop_token) -> base::Result<void> {
        // Fails only once the neighbour has a process to stop.
        written_pid(pid_file);
        return base::fail("Could not render this clip.");
      },
  };
  const auto result = video::clip::run_side_by_side(pieces);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Could not render this clip.");
  // Signal 0 only probes: an unreaped child would still give 0, as would a pid of 0.
  EXPECT_EQ(::kill(written_pid(pid_file), 0), -1);
}

}  // namespace
