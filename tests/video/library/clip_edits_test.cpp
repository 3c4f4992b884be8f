/*
 * These tests apply edits to a clip's stored record through update_meta_file, which reads
 * meta.json, hands the parsed record to a callback and writes it back. Inside the callback an
 * apply function changes pauses, voices or narrations, and timeline_of may copy the resulting
 * times out. The tests then read the file again and compare it. What matters most is which times
 * move: when a pause of length F at time T changes, times from T + F on shift by the difference,
 * and those before it stay. The last tests cover failed updates and two threads writing to one
 * clip.
 */
#include "video/library/clip_edits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "video/clip_fixtures.hpp"
#include "support/fake_app.hpp"
#include "video/library/clip_store.hpp"

namespace {

namespace fs = std::filesystem;
using clip_fixtures::meta_text;
using clip_fixtures::read_file;
using clip_fixtures::write_clip;
using nlohmann::ordered_json;
using testing_support::TempDir;
using namespace video::clip;

// A clip with drawing events at 2.0 and 5.0, the main pause at 6.0 and a narration at 4.0.
struct ClipDir {
  // tmp comes before dir, which is built from its path, and removes the folder when the test ends.
  TempDir tmp;
  fs::path dir = tmp.path() / "clip";
  explicit ClipDir(ordered_json extra = ordered_json::object()) {
    ordered_json base = {
        {"clipPausePointSec", 6.0},
        {"freezeDurationSec", 3.0},
        {"updatedAt", "2026-01-01T00:00:00.000Z"},
        {"mainPauseVoice",
         {{"assetRef", "voice-main.m4a"}, {"durationSec", 2.0}, {"syncMode", "kept"}}},
        {"drawingEvents",
         {{{"id", "e2"}, {"timestampSec", 2.0}, {"freezeDurationSec", 3.0}},
          {{"id", "e5"}, {"timestampSec", 5.0}, {"freezeDurationSec", 1.0}}}},
        {"movingVideoNarrations",
         {{{"id", "n4"}, {"startSec", 4.0}, {"durationSec", 1.5}, {"assetRef", "voice-n4.m4a"}}}}};
    // Replaces whole top-level values: a test that passes its own drawingEvents gets that list
    // alone, not one merged with e2 and e5.
    for (const auto& [key, value] : extra.items()) base[key] = value;
    write_clip(tmp.path(), "clip", meta_text("clip", base));
    // Stored in the writer's form, so a comparison sees only what a change did.
    EXPECT_TRUE(update_meta_file(dir, [](ClipMetadata&) {}));
  }
  // Reads the file again on each call, so it shows what was saved and not what the callback held
  // in memory.
  ordered_json meta() const { return ordered_json::parse(read_file(dir / "meta.json")); }
};

// Keeps the order of the file and does not sort, so tests can see where an event was inserted.
std::vector<double> event_times(const ordered_json& meta) {
  std::vector<double> times;
  for (const auto& e : meta["drawingEvents"]) times.push_back(e["timestampSec"].get<double>());
  return times;
}

TEST(UpdateMetaFile, DrawingBakedOffAnyPauseMovesLaterTimes) {
  ClipDir clip;
  ClipTimeline out;
  ASSERT_TRUE(update_meta_file(clip.dir, [&](ClipMetadata& m) {
    // The new drawing at 4.0 adds 3.0 seconds, so times at or after 4.0 move by 3.0: e5 from 5.0
    // to 8.0, the main pause from 6.0 to 9.0, and the narration at exactly 4.0 to 7.0. e2 at 2.0
    // stays. The new duration of 14.0 is handed in, not worked out.
    apply_drawing_bake(m, {14.0, false, 4.0, 3.0, "2026-03-03T12:00:00.000Z"});
    out = timeline_of(m);
  }));
  const auto meta = clip.meta();
  // The new event is appended at the end of the list, although its time of 4.0 lies between the
  // other two.
  EXPECT_EQ(event_times(meta), (std::vector<double>{2.0, 8.0, 4.0}));
  EXPECT_EQ(meta["clipPausePointSec"], 9.0);
  EXPECT_EQ(meta["movingVideoNarrations"][0]["startSec"], 7.0);
  EXPECT_EQ(meta["drawingEvents"][2]["freezeDurationSec"], 3.0);
  // meta is const, and the library's const operator[] requires the key to exist, so voice has to
  // be stored as null and not left out.
  EXPECT_TRUE(meta["drawingEvents"][2]["voice"].is_null());
  EXPECT_EQ(meta["durationSec"], 14.0);
  EXPECT_EQ(meta["hasDrawings"], true);
  EXPECT_EQ(meta["updatedAt"], "2026-03-03T12:00:00.000Z");
  EXPECT_EQ(out.drawing_events.size(), 3u);
  EXPECT_EQ(out.clip_pause_point_sec, 9.0);
  EXPECT_EQ(out.moving_video_narrations.at(0).start_sec, 7.0);
}

TEST(UpdateMetaFile, DrawingBakedOnAnExistingPauseMovesNothing) {
  ClipDir clip;
  const auto before = clip.meta();
  ASSERT_TRUE(update_meta_file(clip.dir, [&](ClipMetadata& m) {
    // The flag true says that 2.0 is already a pause, here that of e2, so no event is added and no
    // time shifts.
    apply_drawing_bake(m, {11.0, true, 2.0, 3.0, "U"});
  }));
  auto after = clip.meta();
  EXPECT_EQ(after["durationSec"], 11.0);
  EXPECT_EQ(after["hasDrawings"], true);
  EXPECT_EQ(after["updatedAt"], "U");
  // The three fields that may change are set back to their old values, so one comparison proves
  // that the rest of the record is untouched.
  for (const char* key : {"durationSec", "hasDrawings", "updatedAt"}) after[key] = before[key];
  EXPECT_EQ(after, before);
}

TEST(UpdateMetaFile, DeletingTheMainPause) {
  ClipDir clip(ordered_json{
      {"drawingEvents", {{{"id", "late"}, {"timestampSec", 9.0}, {"freezeDurationSec", 1.0}}}}});
  ClipTimeline out;
  ASSERT_TRUE(update_meta_file(clip.dir, [&](ClipMetadata& m) {
    apply_pause_deletion(m, 5.0, main_pause(6.0, 3.0));
    out = timeline_of(m);
  }));
  const auto meta = clip.meta();
  // The length is stored as 0.0 and not as null, because a missing length is read as the default
  // of 3.0 and the pause would come back.
  EXPECT_EQ(meta["freezeDurationSec"], 0.0);
  EXPECT_TRUE(meta["mainPauseVoice"].is_null());
  EXPECT_EQ(meta["clipPausePointSec"], 6.0);
  EXPECT_EQ(event_times(meta), (std::vector<double>{6.0}));  // 9.0 is at T + F, moved back by F
  // The narration at 4.0 starts before the pause and keeps its time.
  EXPECT_EQ(meta["movingVideoNarrations"][0]["startSec"], 4.0);
  EXPECT_EQ(meta["durationSec"], 5.0);
  EXPECT_EQ(out.main_freeze_sec, 0.0);
  EXPECT_FALSE(out.main_pause_voice);
}

TEST(UpdateMetaFile, DeletingADrawingEventMovesOneEndingOnItsEnd) {
  ClipDir clip;  // e2 covers 2.0 to 5.0, and e5 starts at 5.0
  ASSERT_TRUE(update_meta_file(clip.dir, [&](ClipMetadata& m) {
    // Times from 2.0 + 3.0 = 5.0 on move back by 3.0, which puts e5 at 2.0 and the main pause at
    // 3.0. The event is removed by its id, so e5 is not mistaken for e2 although it ends up at the
    // same time.
    apply_pause_deletion(m, 8.0, event_pause("e2", 2.0, 3.0));
  }));
  const auto meta = clip.meta();
  EXPECT_EQ(event_times(meta), (std::vector<double>{2.0}));
  EXPECT_EQ(meta["drawingEvents"][0]["id"], "e5");
  EXPECT_EQ(meta["clipPausePointSec"], 3.0);
  EXPECT_EQ(meta["movingVideoNarrations"][0]["startSec"], 4.0);  // 4.0 is before T + F
}

TEST(UpdateMetaFile, ChangingAPauseLength) {
  struct Case {
    const char* name;
    PauseRef pause;
    double new_length;
    double main_pause;                  // clipPausePointSec after
    std::vector<double> events;         // timestampSec after
    double narration;                   // startSec after
    ordered_json main_freeze;           // freezeDurationSec after
    std::vector<double> event_freezes;  // after
  };
  // In main_shorter the pause is given as 1.0 to 4.0 and loses 2.0 seconds, so 5.0 becomes 3.0,
  // 6.0 becomes 4.0 and the narration at 4.0 becomes 2.0. The position comes from the PauseRef,
  // not from the record's own pause at 6.0. An unknown event still shifts the later times, as
  // event_longer does, but no event's length changes.
  const Case cases[] = {
      {"main_longer", main_pause(6.0, 3.0), 5.0, 6.0, {2.0, 5.0}, 4.0, 5.0, {3.0, 1.0}},
      {"main_shorter", main_pause(1.0, 3.0), 1.0, 4.0, {2.0, 3.0}, 2.0, 1.0, {3.0, 1.0}},
      {"event_longer", event_pause("e2", 2.0, 3.0), 4.0, 7.0, {2.0, 6.0}, 4.0, 3.0, {4.0, 1.0}},
      {"unknown_event", event_pause("nope", 2.0, 3.0), 4.0, 7.0, {2.0, 6.0}, 4.0, 3.0, {3.0, 1.0}},
  };
  for (const Case& c : cases) {
    // Each case starts from a new clip, as the expected times are counted from the original ones.
    ClipDir clip;
    ClipTimeline out;
    ASSERT_TRUE(update_meta_file(clip.dir, [&](ClipMetadata& m) {
      apply_pause_length(m, 12.0, c.pause, c.new_length);
      out = timeline_of(m);
    })) << c.name;
    const auto meta = clip.meta();
    EXPECT_EQ(meta["clipPausePointSec"], c.main_pause) << c.name;
    EXPECT_EQ(event_times(meta), c.events) << c.name;
    EXPECT_EQ(meta["movingVideoNarrations"][0]["startSec"], c.narration) << c.name;
    EXPECT_EQ(meta["freezeDurationSec"], c.main_freeze) << c.name;
    EXPECT_EQ(meta["drawingEvents"][0]["freezeDurationSec"], c.event_freezes[0]) << c.name;
    EXPECT_EQ(meta["drawingEvents"][1]["freezeDurationSec"], c.event_freezes[1]) << c.name;
    EXPECT_EQ(meta["durationSec"], 12.0) << c.name;
    // Unlike a baked drawing, a changed pause length leaves updatedAt as it was.
    EXPECT_EQ(meta["updatedAt"], "2026-01-01T00:00:00.000Z") << c.name;
  }
}

TEST(UpdateMetaFile, VoiceTakeKeptOrMatched) {
  const VoiceTake take{"voice-new.m4a", 4.5, "matched"};
  {
    ClipDir clip;
    const auto before = clip.meta();
    ASSERT_TRUE(update_meta_file(clip.dir, [&](ClipMetadata& m) {
      // The mode in the request decides, not the "matched" recorded in the take itself: with
      // "kept" the pause stays 3.0 seconds long under a take of 4.5, and no time moves.
      apply_voice_attach(m, {10.0, event_pause("e2", 2.0, 3.0), "kept", take, 4.5});
    }));
    auto after = clip.meta();
    EXPECT_EQ(after["drawingEvents"][0]["voice"]["assetRef"], "voice-new.m4a");
    // Undoes the two expected changes, the voice and the duration, so that the whole records can
    // be compared.
    after["drawingEvents"][0]["voice"] = nullptr;
    after["durationSec"] = before["durationSec"];
    EXPECT_EQ(after, before);
  }
  {
    ClipDir clip;
    ASSERT_TRUE(update_meta_file(clip.dir, [&](ClipMetadata& m) {
      // Matching stretches the pause of e2 from 3.0 to 4.5. Times from 5.0 on move by 1.5, so e5
      // goes to 6.5 and the main pause to 7.5, while the narration at 4.0 lies inside the pause
      // and stays.
      apply_voice_attach(m, {12.0, event_pause("e2", 2.0, 3.0), "matched", take, 4.5});
    }));
    const auto meta = clip.meta();
    EXPECT_EQ(meta["drawingEvents"][0]["freezeDurationSec"], 4.5);
    EXPECT_EQ(event_times(meta), (std::vector<double>{2.0, 6.5}));
    EXPECT_EQ(meta["clipPausePointSec"], 7.5);
    EXPECT_EQ(meta["movingVideoNarrations"][0]["startSec"], 4.0);
  }
  {
    ClipDir clip(ordered_json{{"freezeDurationSec", nullptr}});
    ClipTimeline out;
    ASSERT_TRUE(update_meta_file(clip.dir, [&](ClipMetadata& m) {
      // The pause takes the length given last, 4.0, and not the take's own 4.5. The record had no
      // length before, so this also shows that the missing value is filled in.
      apply_voice_attach(m, {12.0, main_pause(6.0, 3.0), "matched", take, 4.0});
      out = timeline_of(m);
    }));
    const auto meta = clip.meta();
    EXPECT_EQ(meta["freezeDurationSec"], 4.0);
    EXPECT_EQ(meta["mainPauseVoice"]["assetRef"], "voice-new.m4a");
    EXPECT_EQ(meta["clipPausePointSec"], 6.0);
    EXPECT_EQ(out.main_freeze_sec, 4.0);
  }
}

TEST(UpdateMetaFile, NarrationsReplacedInPlaceAppendedAndRemoved) {
  ClipDir clip(ordered_json{
      {"movingVideoNarrations",
       {{{"id", "a"}, {"startSec", 1.0}, {"durationSec", 1.0}, {"assetRef", "voice-a.m4a"}},
        {{"id", "b"}, {"startSec", 3.0}, {"durationSec", 1.0}, {"assetRef", "voice-b.m4a"}}}}});
  ASSERT_TRUE(update_meta_file(clip.dir, [&](ClipMetadata& m) {
    // An id already in the list is replaced at its place, so "a" stays first. A new id is
    // appended, so "c" comes last although it starts earliest.
    apply_narration_attach(m, 9.0, {"a", 1.5, 2.0, "voice-a2.m4a"});
    apply_narration_attach(m, 9.0, {"c", 0.5, 1.0, "voice-c.m4a"});
  }));
  auto narrations = clip.meta()["movingVideoNarrations"];
  ASSERT_EQ(narrations.size(), 3u);
  EXPECT_EQ(narrations[0]["assetRef"], "voice-a2.m4a");
  EXPECT_EQ(narrations[1]["id"], "b");
  EXPECT_EQ(narrations[2]["id"], "c");
  EXPECT_EQ(clip.meta()["clipPausePointSec"], 6.0);  // no time moves

  ASSERT_TRUE(update_meta_file(clip.dir, [&](ClipMetadata& m) {
    apply_narration_deletion(m, 7.0, "a");
    // Removing an unknown id changes no narration and is not a failure; the duration passed with
    // it is still stored.
    apply_narration_deletion(m, 7.0, "none");
  }));
  narrations = clip.meta()["movingVideoNarrations"];
  ASSERT_EQ(narrations.size(), 2u);
  EXPECT_EQ(narrations[0]["id"], "b");
  EXPECT_EQ(clip.meta()["durationSec"], 7.0);
}

TEST(UpdateMetaFile, MissingFreezeHandsBackTheDefault) {
  ClipDir clip(ordered_json{{"freezeDurationSec", nullptr}});
  ClipTimeline out;
  ASSERT_TRUE(update_meta_file(clip.dir, [&](ClipMetadata& m) {
    // Deletes another pause, so nothing touches the main one. The timeline then reports the
    // default of 3.0, but the record keeps its null: the default is applied on reading and not
    // saved.
    apply_pause_deletion(m, 8.0, event_pause("e5", 5.0, 1.0));
    out = timeline_of(m);
  }));
  EXPECT_EQ(out.main_freeze_sec, 3.0);
  EXPECT_TRUE(clip.meta()["freezeDurationSec"].is_null());
}

TEST(UpdateMetaFile, FailuresWriteNothing) {
  TempDir tmp;
  bool called = false;
  const auto missing = update_meta_file(tmp.path() / "gone", [&](ClipMetadata&) { called = true; });
  EXPECT_EQ(missing.error().message,
            "Could not find this clip: No such file or directory (os error 2)");
  // The callback must not run without a record to change, and the failed update must not create
  // the folder either.
  EXPECT_FALSE(called);
  EXPECT_FALSE(fs::exists(tmp.path() / "gone"));

  // An empty object is valid JSON but lacks the required keys. The error names the first missing
  // one and the position of the closing brace, column 2.
  write_clip(tmp.path(), "bad", "{}");
  EXPECT_EQ(update_meta_file(tmp.path() / "bad", [](ClipMetadata&) {}).error().message,
            "Could not read this clip's data: missing field `id` at line 1 column 2");

  ClipDir clip;
  const std::string before = read_file(clip.dir / "meta.json");
  // JSON cannot hold NaN, so the failure comes after the callback has run, when the record is
  // about to be saved.
  const auto unsaved = update_meta_file(clip.dir, [](ClipMetadata& m) { m.duration_sec = NAN; });
  EXPECT_EQ(unsaved.error().message, "Could not save this clip's data: number is not finite");
  EXPECT_EQ(read_file(clip.dir / "meta.json"), before);
  // One entry means that meta.json is alone in the folder and the failed save left no temporary
  // file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(clip.dir), fs::directory_iterator()), 1);
}

TEST(UpdateMetaFile, ConcurrentWritersOfOneClipKeepEveryChange) {
  ClipDir clip;
  constexpr int kPerThread = 40;
  // A failing ASSERT_TRUE returns from this lambda alone, so that writer stops early and the final
  // count comes out short as well.
  auto writer = [&](const std::string& prefix) {
    for (int i = 0; i < kPerThread; ++i) {
      ASSERT_TRUE(update_meta_file(
          clip.dir, [&](ClipMetadata& m) { m.athlete_ids.push_back(prefix + std::to_string(i)); }));
    }
  };
  std::thread a(writer, "a");
  std::thread b(writer, "b");
  a.join();
  b.join();
  // Each update reads, changes and rewrites the whole file, so two that overlap would lose one of
  // the ids. All 80 are there only if the updates of one clip take turns.
  EXPECT_EQ(clip.meta()["athleteIds"].size(), 2u * kPerThread);
}

}  // namespace
