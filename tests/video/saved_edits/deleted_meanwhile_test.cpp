// Deleting clips does not wait for an edit or a save of one: when the clip goes while the
// edit or save runs, the answer says that, not which step found its files gone.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "video/saved_edits/clip_edit_media.hpp"

namespace {

namespace fs = std::filesystem;
using namespace clip_edit_media;
using testing_support::Answer;
using testing_support::TestShell;

// The error_code form gives an empty range when the directory cannot be opened, so the polling
// below may start before the clip library exists and simply sees no entry yet.
bool has_entry_ending(const fs::path& dir, const std::string& suffix) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().filename().string().ends_with(suffix)) return true;
  }
  return false;
}

// Runs `call` and, once a work directory ending in `work_suffix` appears, `remove`. A call
// that finished before the removal is tried again; answers the first failure seen.
template <class Call, class Remove>
std::optional<Answer> failure_after_removal(const fs::path& root, const std::string& work_suffix,
                                            Call call, Remove remove) {
  // Whether the removal lands inside the call is a race, so a call that still resolves gets
  // another attempt, up to eight in all.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The async policy puts the call on its own thread. A deferred one would never become ready
    // and never create the work directory, and the loop below would spin forever.
    auto answer = std::async(std::launch::async, call);
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           !has_entry_ending(root, work_suffix)) {
      std::this_thread::yield();
    }
    // This also runs when the call finished first. In the edit test that clears away the clip of
    // the lost attempt, and the next attempt saves a new one.
    remove();
    // Waits for the call to end, so no attempt overlaps the next.
    auto got = answer.get();
    // Any refusal is handed back, whatever its text; the tests compare the wording.
    if (!got.resolved) return got;
  }
  return std::nullopt;
}

TEST(DeletedMeanwhile, AnEditWhoseClipIsDeletedSaysSo) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto root = shell.dir.path() / "data" / "Library" / "Clips";
  // Made once, ahead of the attempts, which then spend their time only on saving and editing.
  const auto voice = recording_base64(shell.dir.path(), "voice.mp4", 4);
  fs::path dir;
  const auto failed = failure_after_removal(
      root, "-narration.tmp",
      [&] {
        // Source [1, 11) with a 3 s pause gives a 13 s clip, so the 4 s voice at 8 ends at 12,
        // inside it. The directory is stored before the edit starts, so the removal has an id to
        // name once the edit's work directory shows.
        dir = save_clip(shell, table, {{12, "640x360", true}, 1, 11, 5, 3});
        return shell.call(table, "attach_standalone_narration",
                          {{"clipId", dir.filename().string()},
                           {"narrationId", nullptr},
                           {"startSec", 8},
                           {"voiceAudioBase64", voice}});
      },
      [&] {
        shell.call(table, "delete_clip", {{"clipId", dir.filename().string()}});
      });
  ASSERT_TRUE(failed) << "every edit finished before its clip was deleted";
  EXPECT_EQ(failed->value, "This clip was deleted while it was being changed.");
}

TEST(DeletedMeanwhile, ASaveWhoseClipsAreAllDeletedSaysSo) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto root = shell.dir.path() / "data" / "Library" / "Clips";
  const auto source = make_clip_video(shell.dir.path(), "source.mp4", {12, "640x360", true});
  // A save has not answered with a clip id while it runs, so the removal here is the command that
  // needs none.
  const auto failed = failure_after_removal(
      root, ".tmp",
      [&] {
        return shell.call(table, "save_clip",
                          {{"source", source.string()},
                           {"sourceDisplayName", "match.mp4"},
                           {"clipName", "Clip 1"},
                           {"startSec", 1},
                           {"endSec", 11},
                           {"pausePointSec", 5},
                           {"createdAt", "2026-05-01T10:00:00.000Z"},
                           {"locationType", "workspace"},
                           {"locationId", nullptr},
                           {"freezeDurationSec", 3}});
      },
      [&] { shell.call(table, "delete_all_clips"); });
  ASSERT_TRUE(failed) << "every save finished before the clips were deleted";
  EXPECT_EQ(failed->value, "This clip was deleted while it was being saved.");
}

}  // namespace
