/*
 * Puts voice recordings on the pause of a saved clip and checks the rendered media, the answer and
 * the files on disk. Most tests save a clip, encode a recording as base64, call
 * attach_voice_to_drawing_event through the command table, and then measure picture movement,
 * sound peaks and stream lengths in clip.mp4. The voice, the clip's tone and silence are told
 * apart by loudness alone, so the peak limits depend on the levels of the fixtures. The last test
 * calls read_recording directly, to make the write of the recording fail.
 */
#include "video/saved_edits/voice_take.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/clip_fixtures.hpp"
#include "video/saved_edits/clip_edit_media.hpp"
#include "video/saved_edits/voice_mix.hpp"

namespace {

namespace fs = std::filesystem;
using namespace clip_edit_media;
using nlohmann::json;
using render_media::difference;
using render_media::grey_frames;
using render_media::peak_level;
using testing_support::TestShell;

// A saved clip of 11 s: moving [0, 3), the main pause [3, 6), moving [6, 11).
const SavedClipSpec kPausedClip{{12, "320x240", true}, 1, 9, 4, 3};

// The arguments of one call. The start and length must describe the pause as the clip has it now:
// a start of 1.2 for a pause at 1, or a length of 3 for one of 2 s, is refused as a changed pause.
json take(const std::string& clip_id, double at, double length, const std::string& voice,
          const std::string& mode) {
  return json{{"clipId", clip_id},
              {"eventTimestampSec", at},
              {"eventDurationSec", length},
              {"voiceAudioBase64", voice},
              {"syncMode", mode}};
}

// The picture holds still over [from, to).
bool still(const fs::path& clip, double from, double to) {
  const auto frames = grey_frames(clip, from, to - from);
  // Too few frames prove nothing, so a range that yields no picture fails instead of passing as
  // still.
  if (frames.size() < 2) return false;
  for (const auto& f : frames) {
    // Each frame is compared with the first, not with its neighbour, so a slow drift adds up and
    // is noticed.
    if (difference(frames.front(), f) > 1.0) return false;
  }
  return true;
}

// Compares only the two ends of the range, so footage that returns to its first picture would not
// count. The limit is well above that of still(): a difference between 1 and 3 satisfies neither.
bool moving(const fs::path& clip, double from, double to) {
  const auto frames = grey_frames(clip, from, to - from);
  return frames.size() >= 2 && difference(frames.front(), frames.back()) > 3.0;
}

// One row of the table, in seconds on the clip after the take. voice_until may lie beyond
// moving_from, when a kept take outlasts its pause.
struct Take {
  const char* name;
  const char* mode;
  double voice_sec;
  double clip_sec;     // the new clip length
  double pause_sec;    // the main pause after the take
  double voice_until;  // the voice is heard over [3, voice_until)
  double moving_from;  // the footage moves again from here
};

TEST(VoiceTake, MatchedAndKeptTakesOnTheMainPause) {
  // 4.5 s is 112.5 frames at 25 fps, so the matched pause takes 113 frames, or 4.52 s, and the
  // clip becomes 11 - 3 + 4.52 = 12.52 s. A voice of 0.4 s gets the 1 s minimum: the clip shrinks
  // to 9 s and the footage moves again from 4.0.
  const Take takes[] = {
      // The pause follows the recording: longer and shorter (at least 1 s).
      {"matched_longer", "matched", 4.5, 11 + 1.52, 4.52, 7.5, 7.52},
      {"matched_shorter", "matched", 0.4, 11 - 2, 1.0, 3.4, 4.0},
      // The pause keeps its 3 s: a longer voice goes on over the moving footage, a
      // shorter one covers only the start of the pause.
      {"kept_longer", "kept", 5.0, 11, 3, 8.0, 6.0},
      {"kept_shorter", "kept", 1.0, 11, 3, 4.0, 6.0},
  };
  // A new shell and clip for each row, so that no take builds on the one before.
  for (const auto& t : takes) {
    TestShell shell;
    const auto table = composition::build_command_table();
    const auto dir = save_clip(shell, table, kPausedClip);
    ASSERT_FALSE(dir.empty()) << t.name;
    // The folder name of the saved clip serves as its id in the command.
    const std::string clip_id = dir.filename();
    const auto clip = dir / "clip.mp4";
    const auto voice = recording_base64(shell.dir.path(), "take.mp4", t.voice_sec);

    const auto answer =
        shell.call(table, "attach_voice_to_drawing_event", take(clip_id, 3, 3, voice, t.mode));
    ASSERT_TRUE(answer.resolved) << t.name << ": " << answer.value.dump();
    const json& r = answer.value;
    const double v = r["mainPauseVoice"]["durationSec"].get<double>();
    EXPECT_NEAR(v, t.voice_sec, 0.05) << t.name;  // the take's own length, not cut
    EXPECT_EQ(r["mainPauseVoice"]["assetRef"], "voice-main-pause.m4a") << t.name;
    EXPECT_EQ(r["mainPauseVoice"]["syncMode"], t.mode) << t.name;
    // Works from the measured voice length: 4.5 gives 1.5 s of growth, 0.4 gives 1 - 3 = -2, and a
    // kept take gives 0. The std::string makes this a comparison of text, not of pointers.
    const double grown = t.mode == std::string("matched") ? std::max(v, 1.0) - 3 : 0;
    EXPECT_NEAR(r["durationSec"].get<double>(), 11 + grown, 0.05) << t.name;
    EXPECT_NEAR(r["durationSec"].get<double>(), t.clip_sec, 0.06) << t.name;
    EXPECT_NEAR(r["freezeDurationSec"].get<double>(), t.pause_sec, 0.05) << t.name;
    EXPECT_EQ(r["clipPausePointSec"], 3.0) << t.name;
    // The reported length must match the frames really in the file: 12.52 s is 313 frames.
    // Rounding absorbs the floating-point error of the product.
    EXPECT_EQ(picture_frames(clip), std::llround(r["durationSec"].get<double>() * 25)) << t.name;
    EXPECT_EQ(render_media::stream_value(clip, "a:0", "sample_rate"), "48000") << t.name;

    // Voice over [3, voice_until) (the mono take at -3 dB in each channel), silence for the
    // rest of the pause, the clip's tone on the moving footage.
    EXPECT_GT(peak_level(clip, 3.1, t.voice_until - 3.2), 0.3) << t.name;
    // The 0.2 limit lies between the clip's tone and the voice, so this holds whether silence or
    // moving footage follows the take.
    EXPECT_LT(peak_level(clip, t.voice_until + 0.1, 0.4), 0.2) << t.name;
    // Only the two shorter takes leave a silent stretch. For kept_shorter it is measured over
    // [4.1, 5.9), a tenth of a second inside both ends.
    if (t.voice_until < t.moving_from - 0.3) {
      EXPECT_LT(peak_level(clip, t.voice_until + 0.1, t.moving_from - t.voice_until - 0.2), 0.01)
          << t.name;
    }
    EXPECT_GT(peak_level(clip, 1.0, 1.5), 0.05) << t.name;
    // For kept_longer the picture is still only up to 6.0, although the voice goes on to 8.0.
    EXPECT_TRUE(still(clip, 3.05, t.moving_from - 0.1)) << t.name;
    EXPECT_TRUE(moving(clip, t.moving_from + 0.1, t.moving_from + 1.0)) << t.name;
    EXPECT_TRUE(moving(clip, 0.5, 2.5)) << t.name;

    // The answer and the stored metadata must agree, or a later call would work from other lengths
    // than the caller was given.
    const json meta = meta_of(dir);
    EXPECT_EQ(meta["mainPauseVoice"], r["mainPauseVoice"]) << t.name;
    EXPECT_EQ(meta["freezeDurationSec"], r["freezeDurationSec"]) << t.name;
    EXPECT_EQ(meta["durationSec"], r["durationSec"]) << t.name;
    EXPECT_TRUE(fs::exists(dir / "voice-main-pause.m4a")) << t.name;
    // The stored pause keeps its original 3 s even where the clip's own pause is now 4.52 s or 1 s
    // long.
    EXPECT_NEAR(probe_seconds(dir / "pristine-freeze-main-pause.mp4"), 3.0, 0.05) << t.name;
    // The clip's folder is the sole entry beside itself, so no working copy was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.parent_path()), fs::directory_iterator()), 1)
        << t.name;
  }
}

TEST(VoiceTake, AMatchedTakeFillsItsPauseWhenTheContainerClaimsMore) {
  // 5 s of voice whose first sample comes 0.35 s into its container, which claims 5.35 s.
  for (const char* name : {"late.mp4", "late.webm"}) {
    TestShell shell;
    const auto table = composition::build_command_table();
    const auto dir = save_clip(shell, table, kPausedClip);
    ASSERT_FALSE(dir.empty()) << name;
    const auto clip = dir / "clip.mp4";
    const auto recording = make_late_recording(shell.dir.path(), name, 5.0, 0.35);
    const auto answer = shell.call(
        table, "attach_voice_to_drawing_event",
        take(dir.filename(), 3, 3, base64(render_media::read_bytes(recording)), "matched"));
    ASSERT_TRUE(answer.resolved) << name << ": " << answer.value.dump();
    const json& r = answer.value;
    // Later positions are derived from the reported pause, since rounding to frames moves it
    // slightly off 5 s.
    const double pause = r["freezeDurationSec"].get<double>();
    // The pause is as long as the voice sounds, to the frame, and the voice is heard to its
    // end: no stretch of silence is left before the footage moves again.
    EXPECT_NEAR(r["mainPauseVoice"]["durationSec"].get<double>(), 5.0, 0.05) << name;
    EXPECT_NEAR(pause, 5.0, 0.06) << name;
    EXPECT_NEAR(r["durationSec"].get<double>(), 11 - 3 + pause, 0.05) << name;
    // With a pause of 5 s this listens to [7.85, 7.93), still inside the voice. A pause of 5.35 s
    // would move the window to 8.2, after the voice has ended at 8, and the check would fail.
    EXPECT_GT(peak_level(clip, 3 + pause - 0.15, 0.08), 0.3) << name;
    // The sound must run as long as the whole clip, not stop with the take.
    EXPECT_NEAR(stream_seconds(clip, "a:0"), r["durationSec"].get<double>(), 0.05) << name;
    EXPECT_NEAR(stream_seconds(dir / "voice-main-pause.m4a", "a:0"), pause, 0.06) << name;
    EXPECT_TRUE(moving(clip, 3 + pause + 0.1, 3 + pause + 1.0)) << name;
  }
}

TEST(VoiceTake, ANewTakeStartsAgainFromTheUntouchedPause) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto dir = save_clip(shell, table, kPausedClip);
  ASSERT_FALSE(dir.empty());
  const std::string clip_id = dir.filename();
  const auto clip = dir / "clip.mp4";
  auto answer =
      shell.call(table, "attach_voice_to_drawing_event",
                 take(clip_id, 3, 3, recording_base64(shell.dir.path(), "a.mp4", 5), "matched"));
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  // Read before answer is overwritten. The second call needs this length of about 5 s, because the
  // original 3 s would no longer describe the pause.
  const double pause = answer.value["freezeDurationSec"];
  // The page asks with the pause as it is now; the old take is no overlap.
  answer = shell.call(
      table, "attach_voice_to_drawing_event",
      take(clip_id, 3, pause, recording_base64(shell.dir.path(), "b.mp4", 2), "matched"));
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  EXPECT_NEAR(answer.value["freezeDurationSec"].get<double>(), 2.02, 0.05);
  // Counted from the original 11 s, not from the 13 s that the first take left: 8 s of footage
  // plus the new pause.
  EXPECT_NEAR(answer.value["durationSec"].get<double>(), 11 - 3 + 2.02, 0.06);
  EXPECT_GT(peak_level(clip, 3.1, 1.8), 0.3);
  // This range was inside the first take's pause, [3, 8), so movement here shows that the longer
  // pause is gone.
  EXPECT_TRUE(moving(clip, 5.2, 6.0));
  EXPECT_GT(peak_level(clip, 5.3, 1.0), 0.05);
  // Together with the lower limit above, this leaves room for the clip's tone only; a remnant of
  // the first take would be louder.
  EXPECT_LT(peak_level(clip, 5.3, 1.0), 0.2);
}

TEST(VoiceTake, ADrawingEventsPauseKeepsItsTakeUnderItsOwnName) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto dir = save_clip(shell, table, kPausedClip);
  ASSERT_FALSE(dir.empty());
  const std::string clip_id = dir.filename();
  // The pause at 3 belongs to a drawing event; a later narration moves with the pause.
  json meta = meta_of(dir);
  // With the main pause at zero, the 3 s at this point are recorded under the event alone.
  meta["freezeDurationSec"] = 0.0;
  meta["drawingEvents"] =
      json::array({{{"id", "event-1"}, {"timestampSec", 3.0}, {"freezeDurationSec", 3.0}}});
  meta["movingVideoNarrations"] = json::array(
      {{{"id", "n-1"}, {"startSec", 8.0}, {"durationSec", 1.0}, {"assetRef", "voice-n-1.m4a"}}});
  clip_fixtures::write_file(dir / "meta.json", meta.dump(2));

  const auto answer =
      shell.call(table, "attach_voice_to_drawing_event",
                 take(clip_id, 3, 3, recording_base64(shell.dir.path(), "a.mp4", 2), "matched"));
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  const json& r = answer.value;
  // The take must be stored with the event and not a second time as the main pause's voice.
  EXPECT_EQ(r["mainPauseVoice"], nullptr);
  ASSERT_EQ(r["drawingEvents"].size(), 1u);
  EXPECT_EQ(r["drawingEvents"][0]["voice"]["assetRef"], "voice-event-1.m4a");
  EXPECT_NEAR(r["drawingEvents"][0]["freezeDurationSec"].get<double>(), 2.02, 0.05);
  // The pause shrinks from 3 s to about 2.02 s, so what follows it starts 0.98 s earlier, at about
  // 7.02.
  EXPECT_NEAR(r["movingVideoNarrations"][0]["startSec"].get<double>(), 8.0 - 0.98, 0.05);
  EXPECT_EQ(r["clipPausePointSec"], 3.0);
  EXPECT_TRUE(fs::exists(dir / "voice-event-1.m4a"));
  EXPECT_TRUE(fs::exists(dir / "pristine-freeze-event-1.mp4"));
  EXPECT_FALSE(fs::exists(dir / "pristine-freeze-main-pause.mp4"));
  EXPECT_EQ(meta_of(dir)["drawingEvents"], r["drawingEvents"]);
}

TEST(VoiceTake, RefusalsChangeNothingOnDisk) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto dir = save_clip(shell, table, {{5, "160x120", true}, 0, 4, 1, 2});
  ASSERT_FALSE(dir.empty());
  const std::string clip_id = dir.filename();
  // A drawing event whose take reaches into the main pause [1, 3).
  json meta = meta_of(dir);
  meta["drawingEvents"] = json::array(
      {{{"id", "event-1"},
        {"timestampSec", 3.5},
        {"freezeDurationSec", 0.0},
        {"voice",
         {{"assetRef", "voice-event-1.m4a"}, {"durationSec", 2.0}, {"syncMode", "kept"}}}}});
  // At 2.5 the stored take of 2 s covers [2.5, 4.5). A new take at 1 is clear of it when it lasts
  // 1 s, but one of 2 s reaches 3 and overlaps by half a second.
  meta["drawingEvents"][0]["timestampSec"] = 2.5;
  clip_fixtures::write_file(dir / "meta.json", meta.dump(2));
  // Taken from the parent folder, so that a stray folder beside the clip would count as a change
  // too.
  const auto before = tree(dir.parent_path());
  const auto voice = recording_base64(shell.dir.path(), "v.mp4", 1);

  struct Refusal {
    const char* name;
    json args;
    const char* text;
  };
  // Each row spoils one thing and keeps the rest valid, so the message can come from that check
  // alone.
  const Refusal cases[] = {
      {"sync_mode", take(clip_id, 1, 2, voice, "longer"), "Unrecognized voice sync mode."},
      {"unknown_clip", take("missing", 1, 2, voice, "kept"), "This clip could not be found."},
      {"unknown_timestamp", take(clip_id, 1.2, 2, voice, "kept"),
       "This pause has changed since it was selected. Please try again."},
      {"changed_length", take(clip_id, 1, 3, voice, "kept"),
       "This pause has changed since it was selected. Please try again."},
      {"empty_recording", take(clip_id, 1, 2, "", "kept"), "Could not read the voice recording."},
      {"overlapping_take",
       take(clip_id, 1, 2, recording_base64(shell.dir.path(), "l.mp4", 2), "kept"),
       "This recording would overlap another analysis segment's existing narration."},
  };
  for (const auto& c : cases) {
    const auto answer = shell.call(table, "attach_voice_to_drawing_event", c.args);
    EXPECT_FALSE(answer.resolved) << c.name;
    // On a refusal the answer's value is the message itself, compared whole.
    EXPECT_EQ(answer.value, c.text) << c.name;
    EXPECT_EQ(tree(dir.parent_path()), before) << c.name;
  }
  const auto bad =
      shell.call(table, "attach_voice_to_drawing_event", take(clip_id, 1, 2, "QQ", "kept"));
  // Text that is present but unusable gets a detail after the colon, unlike the empty recording,
  // so only the start is compared: rfind with position 0 matches nowhere else.
  EXPECT_EQ(bad.value.get<std::string>().rfind("Could not read the voice recording: ", 0), 0u);
  EXPECT_EQ(tree(dir.parent_path()), before);
}

TEST(VoiceTake, AFullDiskIsToldWithWhatTheRecordingNeeds) {
  // The link must bear the name under which read_recording stores its input, so that the write
  // goes through it to the device.
  testing_support::TempDir work;
  // Every write to /dev/full fails as on a full disk.
  fs::create_symlink("/dev/full", work.path() / "voice_input.dat");
  // The size told is that of the decoded bytes: 2,400,000 make 2.4 MB, while their base64 text is
  // about 3.2 million characters.
  const auto read =
      video::clip::read_recording(render_media::base64(std::string(2'400'000, 'v')), work.path());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message,
            "Could not read the voice recording: the disk is full (it needs 2.4 MB).");
}

}  // namespace
