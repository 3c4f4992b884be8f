/*
 * Adds, replaces and removes voice recordings on saved clips through the app's commands, then
 * reads the clip, its record and its directory back from disk. Sound is judged by the level of
 * each whole second: the clip's quiet tone, a voice, or both have levels far enough apart to tell
 * which is playing. Each test saves its own clip and starts narrations on whole seconds, so that a
 * second is either fully voiced or not at all. Removal is checked against levels measured before
 * the first narration, which depends on the backup file kept beside the clip.
 */
#include "video/saved_edits/narration.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/saved_edits/clip_edit_media.hpp"

namespace {

namespace fs = std::filesystem;
using namespace clip_edit_media;
using nlohmann::json;
using testing_support::TestShell;

// The clips' own tone and the recordings' voice, per-second RMS (mono mix); the mono
// voice reaches each channel of the stereo clip at -3 dB.
constexpr double kTone = 0.0707;
// 0.354 is the RMS of a sine with a peak of 0.5, and 0.7071 is the -3 dB, which gives about 0.250.
constexpr double kVoice = 0.354 * 0.7071;

// Seconds [from, to) of the sound carry one voice over the tone; the rest the tone alone.
void expect_voice_only_in(const std::vector<double>& rms, int from, int to,
                          const std::string& name) {
  for (int s = 0; s < static_cast<int>(rms.size()); ++s) {
    if (s >= from && s < to) {
      // Tones of different pitch add by power, so the level is the root of 0.0707² + 0.250², about
      // 0.260. Two voices in step would come to about 0.5 and fail.
      EXPECT_NEAR(rms[s], std::hypot(kTone, kVoice), 0.04) << name << " second " << s;
    } else {
      // The two bounds allow about 0.057 to 0.095: a voice left in this second breaks the upper
      // one, a second that lost its tone breaks the lower one.
      EXPECT_LT(rms[s], kTone * 1.35) << name << " second " << s;
      EXPECT_GT(rms[s], kTone * 0.8) << name << " second " << s;
    }
  }
}

// Directory order is unspecified, so the names are sorted; the expected lists in the tests must be
// written in sorted order too.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A null `narration_id` adds a narration, an existing id replaces that one's take. The answer is
// returned even when the command refused, in which case it holds the error and not the clip's
// record.
json attach(TestShell& shell, const app::CommandTable& table, const std::string& clip_id,
            json narration_id, double start, const std::string& voice) {
  const auto answer = shell.call(table, "attach_standalone_narration",
                                 {{"clipId", clip_id},
                                  {"narrationId", narration_id},
                                  {"startSec", start},
                                  {"voiceAudioBase64", voice}});
  // A fatal assertion cannot be used in a function that returns a value, so a refusal is recorded
  // here and the test goes on.
  EXPECT_TRUE(answer.resolved) << answer.value.dump();
  return answer.value;
}

TEST(StandaloneNarration, HeardOnlyWhereItIsAndGoneWhenRemoved) {
  TestShell shell;
  const auto table = composition::build_command_table();
  // Source [1, 11) with a freeze of 0 gives 10 s of moving footage without a pause, so the tone
  // runs through every second.
  const auto dir = save_clip(shell, table, {{12, "1920x1080", true}, 1, 11, 1, 0});
  ASSERT_FALSE(dir.empty());
  const std::string clip_id = dir.filename();
  const auto clip = dir / "clip.mp4";
  // The levels before any narration, which the removal at the end has to bring back.
  const auto original = rms_per_second(clip);
  ASSERT_EQ(original.size(), 10u);
  const auto frames = picture_frames(clip);

  const auto three = recording_base64(shell.dir.path(), "three.mp4", 3);
  // Three seconds of voice from second 4 fill seconds 4, 5 and 6, hence the span [4, 7) checked
  // below.
  json r = attach(shell, table, clip_id, nullptr, 4, three);
  ASSERT_TRUE(r.contains("movingVideoNarrations")) << r.dump();
  ASSERT_EQ(r["movingVideoNarrations"].size(), 1u);
  const json n = r["movingVideoNarrations"][0];
  const std::string id = n["id"];
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(n["startSec"], 4.0);
  EXPECT_NEAR(n["durationSec"].get<double>(), 3.0, 0.05);
  EXPECT_EQ(n["assetRef"], "voice-" + id + ".m4a");
  EXPECT_NEAR(r["durationSec"].get<double>(), 10.0, 0.05);
  expect_voice_only_in(rms_per_second(clip), 4, 7, "attached");
  // The picture is the clip's own; the sound keeps its rate.
  EXPECT_EQ(picture_frames(clip), frames);
  EXPECT_EQ(render_media::stream_value(clip, "a:0", "sample_rate"), "48000");
  const json meta = meta_of(dir);
  // What the command answers and what it wrote to meta.json have to agree.
  EXPECT_EQ(meta["movingVideoNarrations"], r["movingVideoNarrations"]);
  EXPECT_EQ(meta["durationSec"], r["durationSec"]);
  EXPECT_EQ(meta["updatedAt"], nullptr);
  // The narration adds two files named after its id: the voice itself and the backup of the sound
  // it covered. Anything else left in the clip directory would fail the exact comparison.
  EXPECT_EQ(entries(dir),
            (std::vector<std::string>{"clip.mp4", "meta.json", "pristine-narration-" + id + ".mp4",
                                      "thumbnail.jpg", "voice-" + id + ".m4a"}));
  // The library directory holds the clip and nothing more, so the edit's work directory has to be
  // gone by now.
  EXPECT_EQ(entries(dir.parent_path()), std::vector<std::string>{clip_id});

  const auto removed =
      shell.call(table, "delete_standalone_narration", {{"clipId", clip_id}, {"narrationId", id}});
  ASSERT_TRUE(removed.resolved) << removed.value.dump();
  EXPECT_EQ(removed.value["movingVideoNarrations"], json::array());
  const auto restored = rms_per_second(clip);
  // Must hold before the loop, which indexes `restored` by the length of `original`.
  ASSERT_EQ(restored.size(), original.size());
  for (size_t s = 0; s < original.size(); ++s) {
    // A narrow limit beside the tone's 0.0707: a voice remnant with an RMS of only 0.03 would
    // raise the level to 0.0768 and already fail.
    EXPECT_NEAR(restored[s], original[s], 0.006) << "second " << s;
  }
  // Both files of the narration go with it, leaving what the save had made.
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"clip.mp4", "meta.json", "thumbnail.jpg"}));
  EXPECT_EQ(meta_of(dir)["movingVideoNarrations"], json::array());
  // A repeated removal finds no such id in the record and is refused, not taken as done.
  EXPECT_EQ(
      shell.call(table, "delete_standalone_narration", {{"clipId", clip_id}, {"narrationId", id}})
          .value,
      "This voice recording has already been removed.");
}

TEST(StandaloneNarration, NewTakesAndOverlapsNeverStackVoices) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto dir = save_clip(shell, table, {{11, "320x240", true}, 0, 10, 1, 0});
  ASSERT_FALSE(dir.empty());
  const std::string clip_id = dir.filename();
  const auto clip = dir / "clip.mp4";
  const auto original = rms_per_second(clip);

  json r =
      attach(shell, table, clip_id, nullptr, 2, recording_base64(shell.dir.path(), "a.mp4", 3));
  const std::string first = r["movingVideoNarrations"][0]["id"];
  // A shorter take keeps the start (whatever startSec says); the rest of the old span
  // comes back from the backup.
  r = attach(shell, table, clip_id, first, 7, recording_base64(shell.dir.path(), "b.mp4", 1));
  // The new take is 1 s long and stays at second 2, not at the 7 that was passed, so seconds 3 and
  // 4 of the old take must be the tone alone again.
  expect_voice_only_in(rms_per_second(clip), 2, 3, "shorter take");
  EXPECT_NEAR(r["movingVideoNarrations"][0]["durationSec"].get<double>(), 1.0, 0.05);
  EXPECT_EQ(r["movingVideoNarrations"][0]["startSec"], 2.0);
  // A longer one lengthens the backup.
  r = attach(shell, table, clip_id, first, 0, recording_base64(shell.dir.path(), "c.mp4", 4));
  // The 0 passed as the start is ignored as well: 4 s from second 2 reach to 6.
  expect_voice_only_in(rms_per_second(clip), 2, 6, "longer take");
  // The backup has to span the longest take so far, [2, 6), or the end of this one could not be
  // undone.
  EXPECT_NEAR(probe_seconds(dir / ("pristine-narration-" + first + ".mp4")), 4.0, 0.1);

  // A second narration over the first: its own voice only, never both at once.
  r = attach(shell, table, clip_id, nullptr, 4, recording_base64(shell.dir.path(), "d.mp4", 3));
  ASSERT_EQ(r["movingVideoNarrations"].size(), 2u);
  // The earlier narration stays first in the list, and the new one, which starts at 4, follows it.
  EXPECT_EQ(r["movingVideoNarrations"][0]["id"], first);
  const std::string second = r["movingVideoNarrations"][1]["id"];
  // The first covers [2, 6) and the second [4, 7). Seconds 2 and 3 carry the first voice, 4 to 6
  // the second; in the overlap of [4, 6) a stacked pair would miss the level of one voice.
  expect_voice_only_in(rms_per_second(clip), 2, 7, "second over the first");
  // Its backup took the overlap from the first one's, so removing both in either order
  // gives the clip's own sound back.
  for (const auto& id : {second, first}) {
    // The newer narration goes first. Had its backup been cut from the mixed sound, the first
    // voice would come back in the overlap.
    const auto removed = shell.call(table, "delete_standalone_narration",
                                    {{"clipId", clip_id}, {"narrationId", id}});
    ASSERT_TRUE(removed.resolved) << removed.value.dump();
  }
  const auto restored = rms_per_second(clip);
  for (size_t s = 0; s < original.size(); ++s) {
    // Compared only after both removals, since the first narration may still be heard between
    // them.
    EXPECT_NEAR(restored[s], original[s], 0.006) << "second " << s;
  }
}

TEST(StandaloneNarration, OverAVoicedPauseTheTakeIsNotMixedUnderIt) {
  TestShell shell;
  const auto table = composition::build_command_table();
  // Moving [0, 3), the main pause [3, 6), moving [6, 9).
  const auto dir = save_clip(shell, table, {{8, "160x120", true}, 1, 7, 4, 3});
  ASSERT_FALSE(dir.empty());
  const std::string clip_id = dir.filename();
  const auto clip = dir / "clip.mp4";
  // Gives the pause its own voice first. The event is named by its start and length, 3 and 3,
  // which are those of the main pause.
  const auto taken =
      shell.call(table, "attach_voice_to_drawing_event",
                 {{"clipId", clip_id},
                  {"eventTimestampSec", 3},
                  {"eventDurationSec", 3},
                  {"voiceAudioBase64", recording_base64(shell.dir.path(), "t.mp4", 3)},
                  {"syncMode", "kept"}});
  ASSERT_TRUE(taken.resolved) << taken.value.dump();

  // Five seconds from second 2 cover [2, 7): one moving second, the whole pause and one more
  // moving second.
  attach(shell, table, clip_id, nullptr, 2, recording_base64(shell.dir.path(), "n.mp4", 5));
  // Under the narration the pause is silent again (from its backup), so [3, 6) holds the
  // narration alone, not both voices.
  const auto rms = rms_per_second(clip);
  // Six seconds of footage and the 3 s pause.
  ASSERT_EQ(rms.size(), 9u);
  EXPECT_NEAR(rms[2], std::hypot(kTone, kVoice), 0.04);
  // The footage's tone is silent in a pause, so the level is the voice's 0.250 without the tone
  // added. The pause's own take still sounding underneath would move it away from that.
  for (int s = 3; s < 6; ++s) EXPECT_NEAR(rms[s], kVoice, 0.03) << "second " << s;
  EXPECT_NEAR(rms[6], std::hypot(kTone, kVoice), 0.04);
  // Past the narration's end the tone is alone again, at its old level.
  EXPECT_NEAR(rms[8], kTone, 0.01);
}

TEST(StandaloneNarration, RefusalsChangeNothingOnDisk) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto dir = save_clip(shell, table, {{5, "160x120", true}, 0, 4, 1, 0});
  ASSERT_FALSE(dir.empty());
  const std::string clip_id = dir.filename();
  const auto voice = recording_base64(shell.dir.path(), "v.mp4", 1);
  const json added = attach(shell, table, clip_id, nullptr, 1, voice);
  const std::string id = added["movingVideoNarrations"][0]["id"];
  // Taken of the library directory, not only of the clip's, so a work directory left beside the
  // clip counts as a change too.
  const auto before = tree(dir.parent_path());

  // A command that must be refused and the text it must answer. `text_is_prefix` is for a message
  // that goes on with details after the fixed part.
  struct Refusal {
    const char* name;
    const char* command;
    json args;
    const char* text;
    bool text_is_prefix = false;
  };
  // Valid base64 of bytes that are no recording, so this case gets past the base64 decoding and is
  // refused for its content, unlike the invalid text in the first case.
  const std::string random_bytes = base64("\x01\x02 this is not audio at all \x7f");
  // The clip is 4 s long. A start of 3.96 lies before its end and is refused all the same, with
  // just one picture's length left. An unknown narration id gets a different answer from each
  // command: attaching says the recording has changed, removing says it is already gone.
  const Refusal cases[] = {
      {"invalid_base64",
       "attach_standalone_narration",
       {{"clipId", clip_id},
        {"narrationId", nullptr},
        {"startSec", 1},
        {"voiceAudioBase64", "#A=="}},
       "Could not read the voice recording: ",
       true},
      {"empty_recording",
       "attach_standalone_narration",
       {{"clipId", clip_id}, {"narrationId", nullptr}, {"startSec", 1}, {"voiceAudioBase64", ""}},
       "Could not read the voice recording."},
      {"undecodable_recording",
       "attach_standalone_narration",
       {{"clipId", clip_id},
        {"narrationId", nullptr},
        {"startSec", 1},
        {"voiceAudioBase64", random_bytes}},
       "Could not read the voice recording."},
      {"start_past_the_end",
       "attach_standalone_narration",
       {{"clipId", clip_id},
        {"narrationId", nullptr},
        {"startSec", 3.96},
        {"voiceAudioBase64", voice}},
       "This position is outside the clip."},
      {"negative_start",
       "attach_standalone_narration",
       {{"clipId", clip_id},
        {"narrationId", nullptr},
        {"startSec", -0.5},
        {"voiceAudioBase64", voice}},
       "This position is outside the clip."},
      {"unknown_narration",
       "attach_standalone_narration",
       {{"clipId", clip_id},
        {"narrationId", "nobody"},
        {"startSec", 1},
        {"voiceAudioBase64", voice}},
       "This voice recording has changed since it was selected. Please try again."},
      {"clip_id_outside_the_library",
       "attach_standalone_narration",
       {{"clipId", "../" + clip_id},
        {"narrationId", nullptr},
        {"startSec", 1},
        {"voiceAudioBase64", voice}},
       "This clip could not be found."},
      {"unknown_clip",
       "delete_standalone_narration",
       {{"clipId", "no-such-clip"}, {"narrationId", id}},
       "This clip could not be found."},
      {"unknown_narration_removal",
       "delete_standalone_narration",
       {{"clipId", clip_id}, {"narrationId", "../" + id}},
       "This voice recording has already been removed."},
  };
  // All cases run on the same clip, which works only because each one has to leave it as it was.
  for (const auto& c : cases) {
    const auto answer = shell.call(table, c.command, c.args);
    EXPECT_FALSE(answer.resolved) << c.name;
    // An answer that is not a string becomes an empty text, so the comparison fails with the
    // case's name where get would throw.
    const std::string text = answer.value.is_string() ? answer.value.get<std::string>() : "";
    if (c.text_is_prefix) {
      // With 0 as the last position, rfind looks only at the very start, which makes this a prefix
      // test.
      EXPECT_EQ(text.rfind(c.text, 0), 0u) << c.name << ": " << text;
    } else {
      EXPECT_EQ(text, c.text) << c.name;
    }
    // Compares names and bytes of the whole tree, so even a rewritten meta.json with one different
    // value would show.
    EXPECT_EQ(tree(dir.parent_path()), before) << c.name;
  }

  // A backup deleted by hand: the narration cannot be removed, and the clip stays.
  fs::remove(dir / ("pristine-narration-" + id + ".mp4"));
  // A new snapshot is needed, because the test itself has just removed a file. The refusal below
  // must leave the voice in the clip and in its record, since nothing is there to restore the
  // sound from.
  const auto without_backup = tree(dir.parent_path());
  EXPECT_EQ(
      shell.call(table, "delete_standalone_narration", {{"clipId", clip_id}, {"narrationId", id}})
          .value,
      "This voice recording's original audio could not be found.");
  EXPECT_EQ(tree(dir.parent_path()), without_backup);
}

}  // namespace
