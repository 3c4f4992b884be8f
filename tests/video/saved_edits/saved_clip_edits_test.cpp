// The edits of a saved clip through the real commands: a drawing baked in, a pause made
// longer or shorter, a pause removed, and the requests each of them refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.hpp"
#include "composition/command_table.hpp"
#include "support/fake_app.hpp"
#include "video/library/clip_metadata.hpp"
#include "video/render_media.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace render_media;
using testing_support::Answer;
using testing_support::TempDir;
using testing_support::TestShell;
using video::clip::ClipMetadata;

// Wide limits instead of an exact 0, 255, 0, because the box has been through lossy video or JPEG
// encoding by the time its colour is read.
bool is_green(Rgb c) { return c.g > 180 && c.r < 90 && c.b < 90; }

// Built on the first call and shared by all tests. The initialisation of a local static is
// thread-safe, and the table is const afterwards, so the two threads of the concurrency test can
// both use it.
const app::CommandTable& table() {
  static const app::CommandTable commands = composition::build_command_table();
  return commands;
}

// One clip saved once for the whole suite with save_clip: 6 s of a 48 kHz source with its
// 3 s main pause at 2 s, 9 s in all. Each test works on its own copy.
struct SavedFixture {
  TempDir dir;
  fs::path source;
  fs::path clip_dir;
  fs::path box;
};

// The lambda runs once, on the first call, and the static pointer keeps the directory until the
// process ends. Tests must only read from it, as they all copy from or compare with the same
// files.
const SavedFixture& saved_fixture() {
  static const std::unique_ptr<SavedFixture> fixture = [] {
    auto f = std::make_unique<SavedFixture>();
    f->source = make_fixture(f->dir.path(), Fixture::Sine48k, 8);
    f->box = make_box_png(f->dir.path(), "box.png", 0, 255, 0);
    TestShell shell;
    const json args{{"source", f->source.string()},
                    {"sourceDisplayName", "match.mp4"},
                    {"clipName", "Corner"},
                    {"startSec", 0},
                    {"endSec", 6},
                    {"pausePointSec", 2},
                    {"createdAt", "2026-05-01T10:00:00.000Z"},
                    {"locationType", "workspace"},
                    {"freezeDurationSec", 3}};
    const auto answer = shell.call(table(), "save_clip", args);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda that
    // returns the fixture does not allow.
    EXPECT_TRUE(answer.resolved) << answer.value.dump();
    const fs::path saved = fs::path(answer.value["filePath"].get<std::string>()).parent_path();
    // The directory name is kept because EditShell uses it as the clip id. The copy is made while
    // the shell that saved the clip still exists, as that shell is local to this lambda.
    f->clip_dir = f->dir.path() / saved.filename();
    fs::copy(saved, f->clip_dir);
    return f;
  }();
  return *fixture;
}

// A shell whose library holds a copy of the saved clip.
struct EditShell {
  // The members below are initialised in this order, each from those before it: root needs the
  // shell's directory, dir needs root and id, and clip needs dir.
  TestShell shell;
  fs::path root = shell.dir.path() / "data" / "Library" / "Clips";
  std::string id = saved_fixture().clip_dir.filename();
  fs::path dir = root / id;
  fs::path clip = dir / "clip.mp4";

  EditShell() {
    // Only the root is created here; copying a directory onto a path that does not exist yet
    // creates the clip directory itself.
    fs::create_directories(root);
    fs::copy(saved_fixture().clip_dir, dir);
  }
  Answer call(const std::string& name, json args) {
    // Fills in this clip's id only when the test gave none, so a request can still name an unknown
    // clip or a path. The arguments are taken by value, which leaves the caller's json unchanged.
    if (!args.contains("clipId")) args["clipId"] = id;
    return shell.call(table(), name, std::move(args));
  }
  ClipMetadata record() const {
    auto meta = video::clip::parse_clip_metadata(read_bytes(dir / "meta.json"));
    EXPECT_TRUE(meta.ok());
    // An unreadable record has already failed the test at this point; the empty one only avoids
    // reading a value that is not there.
    return meta.ok() ? *meta : ClipMetadata{};
  }
  // Changes the record and leaves the video alone. Tests use it to set up pauses, narrations and
  // voice takes that were never baked into the picture or the sound.
  void edit_record(const std::function<void(ClipMetadata&)>& change) const {
    auto meta = record();
    change(meta);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a command reads it.
    std::ofstream(dir / "meta.json", std::ios::binary | std::ios::trunc)
        << *video::clip::write_clip_metadata(meta);
  }
  // Every file of the clip directory with its bytes, and the clips root's entries.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
      files[e.path().filename()] = read_bytes(e.path());
    }
    // Indexing the map adds the name with an empty value. A work directory left beside the clip
    // therefore shows up as one more entry, and an untouched clip gives three files plus its own
    // directory, 4 in all.
    for (const auto& e : fs::directory_iterator(root))
      files["root/" + e.path().filename().string()];
    return files;
  }
};

// The number of frames sets the pause length at 12 frames per second: 36 frames make 3 s and 18
// make 1.5 s. Zero frames give an empty list, which one refusal row needs.
json drawing_args(double point, int frames = 36) {
  const std::string frame = base64(read_bytes(saved_fixture().box));
  return json{{"drawingPointSec", point},
              {"overlayFramesPngBase64", std::vector<std::string>(frames, frame)},
              {"overlayFps", 12},
              {"overlayWidth", 320},
              {"overlayHeight", 240},
              {"updatedAt", "2026-05-02T09:30:00.000Z"}};
}

// Reads the duration of the video stream, not that of the container, so a picture that is shorter
// or longer than the sound is noticed.
double video_length(const fs::path& clip) {
  return std::stod(stream_value(clip, "v:0", "duration"));
}
double sound_length(const fs::path& clip) {
  return std::stod(stream_value(clip, "a:0", "duration"));
}
// Has ffprobe decode the stream and count what it reads, so the result does not rest on a frame
// count or duration written in the file's header.
long frame_count(const fs::path& clip) {
  return std::stol(run_tool("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                        "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                        clip.string()})
                       .out);
}

// The picture at `at` of one file against the picture at `other_at` of another.
double picture_difference(const fs::path& a, double at, const fs::path& b, double other_at) {
  // 0.04 s is one frame at 25 fps, so each side asks for a single picture.
  const auto x = grey_frames(a, at, 0.04);
  const auto y = grey_frames(b, other_at, 0.04);
  // 255 is the largest difference between two 8-bit grey values. A time with no picture thus fails
  // the checks for a small difference instead of passing them.
  if (x.empty() || y.empty()) return 255;
  return difference(x.front(), y.front());
}

// Whether [from, from + length) of the clip shows one picture standing still.
bool stands_still(const fs::path& clip, double from, double length) {
  const auto frames = grey_frames(clip, from, length);
  // One picture alone would equal itself and pass, so fewer than two count as not still.
  if (frames.size() < 2) return false;
  // Each picture is compared with the first one and not with its neighbour, so a slow drift adds
  // up and is caught.
  return std::all_of(frames.begin(), frames.end(),
                     [&](const std::string& f) { return difference(frames.front(), f) < 1.0; });
}

TEST(SaveClipDrawing, NewPauseInMovingFootageGrowsTheClipAndIsRecorded) {
  EditShell s;
  const auto original = saved_fixture().clip_dir / "clip.mp4";
  // These entries exist only in the record and show how times move: the new 3 s pause at 6.5
  // leaves 1.0 alone, takes the event at 8.0 to 11.0 and the narration at 7.0 to 10.0.
  s.edit_record([](ClipMetadata& m) {
    m.drawing_events = {{"e-early", 1.0, 0.0, {}}, {"e-late", 8.0, 0.0, {}}};
    m.moving_video_narrations = {{"n1", 7.0, 1.0, "narration-n1.m4a"}};
  });
  const std::string old_poster = read_bytes(s.dir / "thumbnail.jpg");

  const auto answer = s.call("save_clip_drawing", drawing_args(6.5));
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  const json& r = answer.value;
  EXPECT_EQ(r["clipId"], s.id);
  EXPECT_EQ(r["filePath"], s.clip.string());
  EXPECT_EQ(r["thumbnailPath"], (s.dir / "thumbnail.jpg").string());
  EXPECT_NEAR(r["durationSec"].get<double>(), 12.0, 0.05);
  EXPECT_EQ(r["createdAt"], "");
  EXPECT_EQ(r["updatedAt"], "2026-05-02T09:30:00.000Z");
  EXPECT_EQ(r["clipPausePointSec"], 2.0);
  // The new event is appended and not sorted in by time: the list reads 1.0, 11.0, 6.5.
  ASSERT_EQ(r["drawingEvents"].size(), 3u);
  EXPECT_EQ(r["drawingEvents"][0]["timestampSec"], 1.0);
  EXPECT_EQ(r["drawingEvents"][1]["timestampSec"], 11.0);
  const json& added = r["drawingEvents"][2];
  EXPECT_EQ(added["timestampSec"], 6.5);
  EXPECT_EQ(added["freezeDurationSec"], 3.0);
  EXPECT_EQ(added["voice"], nullptr);
  // 36 characters is the length of a UUID written with its hyphens.
  EXPECT_EQ(added["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(r["movingVideoNarrations"][0]["startSec"], 10.0);

  const auto meta = s.record();
  EXPECT_TRUE(meta.has_drawings);
  EXPECT_EQ(meta.duration_sec, r["durationSec"].get<double>());
  EXPECT_EQ(meta.updated_at, "2026-05-02T09:30:00.000Z");
  ASSERT_EQ(meta.drawing_events.size(), 3u);
  EXPECT_EQ(meta.drawing_events[2].id, added["id"]);

  // 3 s more of picture and sound, exactly in frames.
  EXPECT_EQ(frame_count(s.clip), 12 * 25);
  EXPECT_NEAR(video_length(s.clip), 12.0, 0.04);
  EXPECT_NEAR(sound_length(s.clip), 12.0, 0.06);
  // The drawing only in its pause [6.5, 9.5), over one still picture with silence.
  EXPECT_TRUE(is_green(corner_at(s.clip, 6.6)));
  EXPECT_TRUE(is_green(corner_at(s.clip, 9.4)));
  EXPECT_FALSE(is_green(corner_at(s.clip, 6.3)));
  EXPECT_FALSE(is_green(corner_at(s.clip, 9.7)));
  EXPECT_FALSE(is_green(corner_at(s.clip, 3.0)));
  EXPECT_TRUE(stands_still(s.clip, 6.6, 2.8));
  EXPECT_LT(peak_level(s.clip, 6.6, 2.8), 0.002);
  // The sound has to come back after the pause; without this check a clip that went silent from
  // 6.5 s to its end would pass.
  EXPECT_GT(peak_level(s.clip, 9.6, 2.0), 0.05);
  // The footage around it is the clip's own: the same before, 3 s later after.
  EXPECT_LT(picture_difference(s.clip, 1.0, original, 1.0), 4.0);
  EXPECT_LT(picture_difference(s.clip, 6.0, original, 6.0), 4.0);
  EXPECT_LT(picture_difference(s.clip, 10.5, original, 7.5), 4.0);
  // The poster is renewed: the drawn frame.
  EXPECT_NE(read_bytes(s.dir / "thumbnail.jpg"), old_poster);
  EXPECT_TRUE(is_green(corner_at(s.dir / "thumbnail.jpg")));
  // Nothing of the work is left.
  EXPECT_EQ(s.snapshot().size(), 4u);  // clip, poster, record and the root's one entry
}

TEST(SaveClipDrawing, DrawingOnTheMainPauseKeepsTheClipsLength) {
  EditShell s;
  // 2.04 is close enough to the recorded 2.0 to mean the main pause. The 36 frames fill its
  // existing 3 s, so the clip stays at 9 s, and no drawing event is added because the main pause
  // has its own fields in the record.
  const auto answer = s.call("save_clip_drawing", drawing_args(2.04));
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  EXPECT_NEAR(answer.value["durationSec"].get<double>(), 9.0, 0.05);
  EXPECT_EQ(answer.value["drawingEvents"], json::array());
  EXPECT_EQ(answer.value["clipPausePointSec"], 2.0);
  EXPECT_EQ(frame_count(s.clip), 9 * 25);
  EXPECT_NEAR(sound_length(s.clip), 9.0, 0.06);
  EXPECT_TRUE(is_green(corner_at(s.clip, 2.2)));
  EXPECT_TRUE(is_green(corner_at(s.clip, 4.9)));
  EXPECT_FALSE(is_green(corner_at(s.clip, 5.3)));
  EXPECT_FALSE(is_green(corner_at(s.clip, 1.5)));
  EXPECT_TRUE(s.record().has_drawings);
}

// A still drawing comes as one picture and empty texts that repeat it; the same picture
// uploaded by the page in place of its texts makes the same pause, and the upload's
// directory goes with the save.
TEST(SaveClipDrawing, ARepeatedPictureHoldsOverThePause) {
  // Both rounds send one picture for 36 overlay frames and must give the same pause: first as
  // base64 texts, then as an upload.
  for (const bool uploaded : {false, true}) {
    EditShell s;
    auto args = drawing_args(2.04, 1);
    std::string upload_id;
    if (uploaded) {
      const auto png = base::decode_base64(args["overlayFramesPngBase64"][0].get<std::string>());
      ASSERT_TRUE(png);
      auto& uploads = s.shell.app.uploads;
      const auto id = uploads.begin();
      ASSERT_TRUE(id);
      upload_id = *id;
      // admit and write return something that tests true on an error, so false is the success case
      // here. The piece is announced with its size before its bytes are written.
      ASSERT_FALSE(uploads.admit(upload_id, "0", png->size()));
      ASSERT_FALSE(uploads.write(upload_id, "0", *png));
      // Only the first entry names the uploaded piece "0"; the 35 empty ones repeat the picture
      // before them.
      std::vector<std::string> frames(36, "");
      frames[0] = "0";
      args.erase("overlayFramesPngBase64");
      args["overlayUpload"] = json{{"uploadId", upload_id}, {"frames", frames}};
    } else {
      // One picture is already in the list, so 35 empty texts bring it to 36, the full 3 s.
      for (int i = 1; i < 36; ++i) args["overlayFramesPngBase64"].push_back("");
    }
    const auto answer = s.call("save_clip_drawing", args);
    ASSERT_TRUE(answer.resolved) << answer.value.dump();
    EXPECT_NEAR(answer.value["durationSec"].get<double>(), 9.0, 0.05) << uploaded;
    EXPECT_TRUE(is_green(corner_at(s.clip, 2.2))) << uploaded;
    EXPECT_TRUE(is_green(corner_at(s.clip, 4.9))) << uploaded;
    EXPECT_FALSE(is_green(corner_at(s.clip, 5.3))) << uploaded;
    if (uploaded) {
      EXPECT_FALSE(fs::exists(s.shell.dir.path() / "data" / "overlay-uploads" / upload_id));
    }
  }
}

// A pause that already has sound (a voice take) keeps it under the new drawing.
TEST(SaveClipDrawing, DrawingOverAPauseWithSoundKeepsThatSound) {
  EditShell s;
  // The pause is only written into the record; the video still shows moving footage with sound
  // from 6.0 to 7.5. That sound plays the part of the take and must still be there under the
  // drawing.
  s.edit_record([](ClipMetadata& m) { m.drawing_events = {{"talk", 6.0, 1.5, {}}}; });
  // 18 frames at 12 fps cover the recorded 1.5 s exactly, and 6.03 is matched to the event at 6.0.
  // Nothing is inserted, so the event keeps its time and the picture at 8.0 stays where it was.
  const auto answer = s.call("save_clip_drawing", drawing_args(6.03, 18));
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  EXPECT_NEAR(answer.value["durationSec"].get<double>(), 9.0, 0.05);
  ASSERT_EQ(answer.value["drawingEvents"].size(), 1u);
  EXPECT_EQ(answer.value["drawingEvents"][0]["timestampSec"], 6.0);
  EXPECT_EQ(frame_count(s.clip), 9 * 25);
  EXPECT_TRUE(is_green(corner_at(s.clip, 6.1)));
  EXPECT_TRUE(is_green(corner_at(s.clip, 7.4)));
  EXPECT_FALSE(is_green(corner_at(s.clip, 7.7)));
  EXPECT_GT(peak_level(s.clip, 6.1, 1.3), 0.05);
  EXPECT_LT(picture_difference(s.clip, 8.0, saved_fixture().clip_dir / "clip.mp4", 8.0), 4.0);
}

// Two removals of one pause at once: the second waits for the first, then finds the
// pause gone, so the video is cut once and agrees with the record.
TEST(DeleteDrawingEvent, ConcurrentEditsOfOneClipTakeTurns) {
  EditShell s;
  const json args{{"eventTimestampSec", 2}, {"durationSec", 3}};
  Answer first, second;
  {
    // Both threads are joined at the closing brace, so the two answers are complete before they
    // are compared.
    std::jthread a([&] { first = s.call("delete_drawing_event", args); });
    std::jthread b([&] { second = s.call("delete_drawing_event", args); });
  }
  // Exactly one of the two may succeed; two successes or two refusals both fail here.
  EXPECT_NE(first.resolved, second.resolved);
  const Answer& refused = first.resolved ? second : first;
  EXPECT_EQ(refused.value, "This pause has changed since it was selected. Please try again.");
  // 9 s less one 3 s pause is 6 s, or 150 frames. A second cut would have taken footage as well.
  EXPECT_EQ(frame_count(s.clip), 6 * 25);
  EXPECT_EQ(s.record().freeze_duration_sec, 0.0);
}

TEST(DeleteDrawingEvent, MainPauseGoesAndTheFootageComesBack) {
  EditShell s;
  const auto source = saved_fixture().source;
  s.edit_record([](ClipMetadata& m) {
    m.main_pause_voice = video::clip::VoiceTake{"voice-main-pause.m4a", 2.0, "kept"};
    // The event at 4.9 lies inside the pause [2, 5) and keeps its time, while the one at 7.0 lies
    // after it and moves back by 3 s to 4.0.
    m.drawing_events = {{"inside", 4.9, 0.0, {}}, {"after", 7.0, 1.0, {}}};
  });
  // These two files belong to the main pause and are planted by hand, so that their removal along
  // with it can be checked below.
  std::ofstream(s.dir / "voice-main-pause.m4a") << "voice";
  std::ofstream(s.dir / "pristine-freeze-main-pause.mp4") << "backup";

  const auto answer =
      s.call("delete_drawing_event", {{"eventTimestampSec", 2.02}, {"durationSec", 3}});
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  const json& r = answer.value;
  EXPECT_NEAR(r["durationSec"].get<double>(), 6.0, 0.05);
  EXPECT_EQ(r["freezeDurationSec"], 0.0);
  EXPECT_EQ(r["mainPauseVoice"], nullptr);
  // The pause point stays in the record after the pause is gone; only the freeze length of 0 says
  // that nothing is held there.
  EXPECT_EQ(r["clipPausePointSec"], 2.0);
  ASSERT_EQ(r["drawingEvents"].size(), 2u);
  EXPECT_EQ(r["drawingEvents"][0]["timestampSec"], 4.9);
  EXPECT_EQ(r["drawingEvents"][1]["timestampSec"], 4.0);
  const auto meta = s.record();
  EXPECT_EQ(meta.freeze_duration_sec, 0.0);
  EXPECT_FALSE(meta.main_pause_voice);
  EXPECT_EQ(meta.duration_sec, r["durationSec"].get<double>());

  // The original six seconds, moving and sounding all through, frame for frame.
  EXPECT_EQ(frame_count(s.clip), 6 * 25);
  EXPECT_NEAR(sound_length(s.clip), 6.0, 0.06);
  // The window from 1.5 to 2.5 runs across the cut at 2.0, so a held picture or a silent gap left
  // at the join would show.
  EXPECT_FALSE(stands_still(s.clip, 1.5, 1.0));
  EXPECT_GT(peak_level(s.clip, 1.5, 1.0), 0.05);
  // The clip starts at second 0 of the source, so once the pause is out both must show the same
  // picture at the same time. 1.9 and 2.1 lie on either side of the cut.
  for (const double at : {0.5, 1.9, 2.1, 4.0, 5.8}) {
    EXPECT_LT(picture_difference(s.clip, at, source, at), 4.0) << at;
  }
  EXPECT_FALSE(fs::exists(s.dir / "voice-main-pause.m4a"));
  EXPECT_FALSE(fs::exists(s.dir / "pristine-freeze-main-pause.mp4"));
  EXPECT_EQ(s.snapshot().size(), 4u);
}

TEST(DeleteDrawingEvent, BakedDrawingPauseIsCutOutAgain) {
  EditShell s;
  const auto drawn = s.call("save_clip_drawing", drawing_args(6.5));
  ASSERT_TRUE(drawn.resolved) << drawn.value.dump();
  // The saved clip has no drawing events of its own, so the first one is the pause just baked.
  const std::string event_id = drawn.value["drawingEvents"][0]["id"];
  // The record names no voice for this event, yet a file that carries its id must go with it.
  std::ofstream(s.dir / ("voice-" + event_id + ".m4a")) << "voice";

  const auto answer =
      s.call("delete_drawing_event", {{"eventTimestampSec", 6.5}, {"durationSec", 3.0}});
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  EXPECT_EQ(answer.value["drawingEvents"], json::array());
  // The main pause is a different one and keeps its 3 s.
  EXPECT_EQ(answer.value["freezeDurationSec"], 3.0);
  // The drawn picture held after the freeze goes with it, so the footage after it comes a
  // frame earlier.
  EXPECT_EQ(frame_count(s.clip), 9 * 25 - 1);
  EXPECT_FALSE(is_green(corner_at(s.clip, 7.0)));
  EXPECT_LT(picture_difference(s.clip, 7.0, saved_fixture().clip_dir / "clip.mp4", 7.04), 4.0);
  EXPECT_FALSE(fs::exists(s.dir / ("voice-" + event_id + ".m4a")));
}

// The main pause [2, 5) made longer and shorter: the clip grows or shrinks by exactly the
// change in frames, the pause stays one silent still, what follows it moves.
TEST(ExtendDrawingEvent, PauseLengthChangesFrameForFrame) {
  const auto original = saved_fixture().clip_dir / "clip.mp4";
  // One round adds 2 s and the other takes 2 s away, so each time behind the pause is checked in
  // both directions.
  for (const double wanted : {5.0, 1.0}) {
    SCOPED_TRACE(wanted);
    EditShell s;
    s.edit_record([](ClipMetadata& m) {
      // The pause ends at 5.0, and that end counts as after it: the event there moves to 7.0 or
      // 3.0, while the one at 4.9 stays in both rounds.
      m.drawing_events = {{"inside", 4.9, 0.0, {}}, {"at-end", 5.0, 1.0, {}}};
      m.moving_video_narrations = {{"n1", 6.0, 1.0, "narration-n1.m4a"}};
    });
    const auto answer =
        s.call("extend_drawing_event",
               {{"eventTimestampSec", 2.03}, {"oldDurationSec", 2.97}, {"newDurationSec", wanted}});
    ASSERT_TRUE(answer.resolved) << answer.value.dump();
    const json& r = answer.value;
    // The change is counted from the recorded 3.0 s and not from the 2.97 s in the request, which
    // serves only to recognise the pause. Exact comparisons work below because these values have
    // exact binary forms.
    const double delta = wanted - 3.0;
    EXPECT_NEAR(r["durationSec"].get<double>(), 9.0 + delta, 0.05);
    EXPECT_EQ(r["freezeDurationSec"], wanted);
    EXPECT_EQ(r["clipPausePointSec"], 2.0);
    EXPECT_EQ(r["drawingEvents"][0]["timestampSec"], 4.9);
    EXPECT_EQ(r["drawingEvents"][1]["timestampSec"], 5.0 + delta);
    EXPECT_EQ(r["movingVideoNarrations"][0]["startSec"], 6.0 + delta);
    // This answer leaves the key out altogether, unlike the answer to a deletion of the main
    // pause, where it is present and null.
    EXPECT_FALSE(r.contains("mainPauseVoice"));
    const auto meta = s.record();
    EXPECT_EQ(meta.freeze_duration_sec, wanted);
    EXPECT_EQ(meta.duration_sec, r["durationSec"].get<double>());

    EXPECT_EQ(frame_count(s.clip), std::lround((9.0 + delta) * 25));
    EXPECT_NEAR(sound_length(s.clip), 9.0 + delta, 0.06);
    // 0.05 s is a little more than one frame, which keeps the window inside the pause at both
    // ends: 2.05 to 2.95 when the new length is 1 s.
    EXPECT_TRUE(stands_still(s.clip, 2.05, wanted - 0.1));
    EXPECT_LT(peak_level(s.clip, 2.05, wanted - 0.1), 0.002);
    EXPECT_GT(peak_level(s.clip, 2.0 + wanted + 0.1, 1.5), 0.05);
    EXPECT_LT(picture_difference(s.clip, 1.0, original, 1.0), 4.0);
    EXPECT_LT(picture_difference(s.clip, 6.5 + delta, original, 6.5), 4.0);
    EXPECT_EQ(s.snapshot().size(), 4u);
  }
}

// Each refused request answers its text and leaves the clip byte for byte as it was.
TEST(SavedClipEdits, RefusalsLeaveTheClipUntouched) {
  const std::string not_png = base64("GIF89a not a drawing");
  struct Row {
    const char* name;
    std::string command;
    json args;
    // May be empty, in which case the clip is used as it was saved.
    std::function<void(EditShell&)> prepare;
    std::string text;  // the answer starts with it
  };
  auto drawing = [](double point) { return drawing_args(point, 2); };
  json empty = drawing_args(3, 0);
  json foreign = drawing_args(3, 1);
  // Valid base64 whose bytes are not a PNG, so the refusal comes from the check of the picture and
  // not from the decoding.
  foreign["overlayFramesPngBase64"][0] = not_png;
  json leading_repeat = drawing_args(3, 2);
  // An empty text repeats the picture before it, and the first one has nothing to repeat.
  leading_repeat["overlayFramesPngBase64"][0] = "";
  json no_frames = drawing_args(3, 1);
  no_frames.erase("overlayFramesPngBase64");
  json unknown_upload = no_frames;
  unknown_upload["overlayUpload"] = json{{"uploadId", std::string(32, 'a')}, {"frames", {"0"}}};
  const std::vector<Row> rows{
      {"empty overlay list", "save_clip_drawing", empty, {}, "The drawing has no overlay frames."},
      {"overlay not PNG",
       "save_clip_drawing",
       foreign,
       {},
       "The drawing overlay is not a PNG image."},
      {"repeat with nothing before it",
       "save_clip_drawing",
       leading_repeat,
       {},
       "The drawing overlay is not a PNG image."},
      {"neither frame texts nor an upload",
       "save_clip_drawing",
       no_frames,
       {},
       "invalid args `overlayFramesPngBase64` for command `save_clip_drawing`"},
      {"an upload never begun",
       "save_clip_drawing",
       unknown_upload,
       {},
       "Could not read the drawing overlay: the upload is unknown or has ended"},
      {"point before the clip",
       "save_clip_drawing",
       drawing(-0.5),
       {},
       "The drawing point is outside this clip."},
      {"point after the clip",
       "save_clip_drawing",
       drawing(9.5),
       {},
       "The drawing point is outside this clip."},
      {"id that is a path",
       "save_clip_drawing",
       [&] {
         auto a = drawing(3);
         // Joined to the clips root, this path leads back to the root itself, a directory that
         // exists. The refusal therefore cannot come from a missing directory alone.
         a["clipId"] = "../Clips";
         return a;
       }(),
       {},
       "This clip could not be found."},
      {"unreadable record", "save_clip_drawing", drawing(6.5),
       [](EditShell& s) { std::ofstream(s.dir / "meta.json", std::ios::trunc) << "{\"id\":"; },
       "This clip could not be found."},
      {"delete: no freeze",
       "delete_drawing_event",
       {{"eventTimestampSec", 2}, {"durationSec", 0}},
       {},
       "This pause has no existing freeze to delete."},
      {"delete: start off by 0.06",
       "delete_drawing_event",
       {{"eventTimestampSec", 2.06}, {"durationSec", 3}},
       {},
       "This pause has changed since it was selected. Please try again."},
      {"delete: length off by 0.06",
       "delete_drawing_event",
       {{"eventTimestampSec", 2}, {"durationSec", 3.06}},
       {},
       "This pause has changed since it was selected. Please try again."},
      {"delete: the whole clip is the pause",
       "delete_drawing_event",
       {{"eventTimestampSec", 0}, {"durationSec", 9}},
       [](EditShell& s) {
         // The record now says that the pause fills all 9 s, so the request matches it and gets as
         // far as the check for remaining footage.
         s.edit_record([](ClipMetadata& m) {
           m.clip_pause_point_sec = 0;
           m.freeze_duration_sec = 9.0;
         });
       },
       "Cannot delete this pause — no footage would remain."},
      {"delete: unknown clip",
       "delete_drawing_event",
       {{"clipId", "0a1b2c3d-0000-4000-8000-00000000abcd"},
        {"eventTimestampSec", 2},
        {"durationSec", 3}},
       {},
       "This clip could not be found."},
      {"extend: no freeze",
       "extend_drawing_event",
       {{"eventTimestampSec", 2}, {"oldDurationSec", 0}, {"newDurationSec", 4}},
       {},
       "This pause has no existing freeze to change."},
      {"extend: 3.04 is no change",
       "extend_drawing_event",
       {{"eventTimestampSec", 2}, {"oldDurationSec", 3}, {"newDurationSec", 3.04}},
       {},
       "The new pause duration must be different from the current one."},
      {"extend: 3.05 is no change",
       "extend_drawing_event",
       {{"eventTimestampSec", 2}, {"oldDurationSec", 3}, {"newDurationSec", 3.05}},
       {},
       "The new pause duration must be different from the current one."},
      {"extend: below a second",
       "extend_drawing_event",
       {{"eventTimestampSec", 2}, {"oldDurationSec", 3}, {"newDurationSec", 0.99}},
       {},
       "This pause cannot be shorter than 1 second."},
      {"extend: longer than the clip",
       "extend_drawing_event",
       {{"eventTimestampSec", 2}, {"oldDurationSec", 3}, {"newDurationSec", 9.5}},
       {},
       "This pause cannot be longer than the clip's total duration."},
      {"extend: start off by 0.06",
       "extend_drawing_event",
       {{"eventTimestampSec", 1.94}, {"oldDurationSec", 3}, {"newDurationSec", 5}},
       {},
       "This pause has changed since it was selected. Please try again."},
      {"extend: voice take, longer",
       "extend_drawing_event",
       {{"eventTimestampSec", 2}, {"oldDurationSec", 3}, {"newDurationSec", 3.06}},
       [](EditShell& s) {
         // 3.06 is just past the 0.05 s that counts as no change, so the request reaches the rule
         // that a pause with a voice take cannot grow.
         s.edit_record([](ClipMetadata& m) {
           m.main_pause_voice = video::clip::VoiceTake{"voice-main-pause.m4a", 2.0, "kept"};
         });
       },
       "This pause has voice commentary attached — re-record to change its length."},
      {"extend: voice take, shorter than it",
       "extend_drawing_event",
       {{"eventTimestampSec", 2}, {"oldDurationSec", 3}, {"newDurationSec", 1.94}},
       [](EditShell& s) {
         // The take lasts 2.0 s. 1.94 is above the one-second minimum but 0.06 s shorter than the
         // take, which leaves the voice rule as the one that refuses.
         s.edit_record([](ClipMetadata& m) {
           m.main_pause_voice = video::clip::VoiceTake{"voice-main-pause.m4a", 2.0, "kept"};
         });
       },
       "This pause cannot be shorter than its recorded voice commentary."},
  };
  for (const auto& row : rows) {
    EditShell s;
    if (row.prepare) row.prepare(s);
    // Taken after prepare, so a record that was changed or broken on purpose is part of the state
    // that must survive.
    const auto before = s.snapshot();
    const auto answer = s.call(row.command, row.args);
    EXPECT_FALSE(answer.resolved) << row.name;
    // The type is checked first because get throws on a value that is not a string. Only the start
    // is compared, so a message may go on with details.
    EXPECT_TRUE(answer.value.is_string() && answer.value.get<std::string>().starts_with(row.text))
        << row.name << ": " << answer.value.dump();
    // Covers the names in the clips root too, so a refused edit that left a work directory behind
    // would fail here.
    EXPECT_EQ(s.snapshot(), before) << row.name;
  }
}

}  // namespace
