/*
 * Checks that the path of the last source video survives a restart and brings its file access
 * back. One shell remembers and forgets the video through commands, while separate FakeApp objects
 * on the same data directory play the next start and read what was stored. Damaged or outdated
 * records must grant nothing.
 */
#include "video/media/last_source.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "composition/command_table.hpp"
#include "support/fake_app.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::FakeApp;
using testing_support::TestShell;

TEST(LastSourceVideo, OnlyAChosenFileIsRememberedAndGrantedAgainAtTheNextStart) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto chosen = shell.dir.path() / "Match day.mp4";
  const auto other = shell.dir.path() / "elsewhere.mp4";
  std::ofstream(chosen) << "video";
  std::ofstream(other) << "video";

  // The file exists, so the refusal can only be about the missing grant.
  const auto refused = shell.call(table, "remember_source_video", {{"path", other.string()}});
  EXPECT_FALSE(refused.resolved);
  EXPECT_EQ(refused.value, "This video was not opened in this session.");
  EXPECT_FALSE(shell.call(table, "remember_source_video", {{"path", "relative.mp4"}}).resolved);

  // The grant stands in for the user choosing the file and has to come before the remember call.
  shell.app.grant_file_access(chosen);
  ASSERT_TRUE(shell.call(table, "remember_source_video", {{"path", chosen.string()}}).resolved);

  // A new app on the same directory shares the stored record but none of the shell's grants, so
  // whatever it holds afterwards came from the record.
  FakeApp next_run(shell.dir.path() / "data");
  video::last_source::grant_remembered_source_video(next_run);
  EXPECT_EQ(next_run.granted(), std::vector<fs::path>{chosen});

  ASSERT_TRUE(shell.call(table, "forget_source_video").resolved);
  ASSERT_TRUE(shell.call(table, "forget_source_video").resolved);  // nothing left: no failure
  FakeApp after_forget(shell.dir.path() / "data");
  video::last_source::grant_remembered_source_video(after_forget);
  EXPECT_TRUE(after_forget.granted().empty());
}

TEST(LastSourceVideo, ARecordNamingNoFileGrantsNothing) {
  TestShell shell;
  fs::create_directories(shell.dir.path() / "data");
  // This name must match the one the code reads; with another name nothing would be found and the
  // test would pass without testing anything.
  const auto record = shell.dir.path() / "data" / "last-source-video.json";
  // In order: text that does not parse, a path that is no string, a file that is gone, and a
  // directory where a file is needed.
  for (const std::string& text : {std::string("not json"), json{{"path", 3}}.dump(),
                                  json{{"path", (shell.dir.path() / "gone.mp4").string()}}.dump(),
                                  json{{"path", shell.dir.path().string()}}.dump()}) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // app reads it.
    std::ofstream(record, std::ios::trunc) << text;
    FakeApp app(shell.dir.path() / "data");
    video::last_source::grant_remembered_source_video(app);
    EXPECT_TRUE(app.granted().empty()) << text;
  }
}

}  // namespace
