/*
 * Drives the save_clip command from its JSON arguments to the files it stores. The SaveClip tests
 * call it through the command table on small generated videos, then measure the clip's streams,
 * pictures and sound, read its record back, or compare the text of a refusal. Selections are given
 * in source seconds and overlays in clip seconds, so expected times are the source time less the
 * start, plus the freeze once the pause is over. Overlays are plain green or blue pictures, which
 * lets the colour at one spot tell whether the right one is showing. The last test reads the
 * overlay arguments alone, without rendering.
 */
#include "video/render/save_clip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/sidecar.hpp"
#include "composition/command_table.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"
#include "video/library/clip_metadata.hpp"
#include "video/render_media.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace render_media;
using testing_support::TestShell;

// One picture repeated count times covers count / fps seconds: 25 frames at 25 per second last 1
// s. The point is in clip seconds, and its key is a parameter because drawings and tracking name
// that field differently.
json overlay(const fs::path& png, int count, double fps, const char* point_key, double point) {
  const std::string frame = base64(read_bytes(png));
  return json{{point_key, point},
              {"overlayFramesPngBase64", std::vector<std::string>(count, frame)},
              {"overlayFps", fps},
              {"overlayWidth", 320},
              {"overlayHeight", 240}};
}

// Start, end and pause are seconds of the source. With start 1 and pause 5 the pause lies at 4 s
// of the clip, which is the value an overlay's point has to use.
json save_args(const fs::path& source, double start, double end, double pause, double freeze) {
  return json{{"source", source.string()},
              {"sourceDisplayName", source.filename().string()},
              {"clipName", "Clip 1"},
              {"startSec", start},
              {"endSec", end},
              {"pausePointSec", pause},
              {"createdAt", "2026-05-01T10:00:00.000Z"},
              {"locationType", "recent"},
              {"locationId", nullptr},
              {"freezeDurationSec", freeze}};
}

// The limits leave room for the colour shift of lossy video, and no colour can satisfy both this
// test and the one for blue.
bool is_green(Rgb c) { return c.g > 180 && c.r < 90 && c.b < 90; }
bool is_blue(Rgb c) { return c.b > 180 && c.r < 90 && c.g < 90; }

// Nothing but finished clip directories under the clips root.
std::vector<std::string> clips_root_entries(const TestShell& shell) {
  // Names come in directory order, which is unspecified, so callers compare at most one entry or
  // the count.
  std::vector<std::string> names;
  const auto root = shell.dir.path() / "data" / "Library" / "Clips";
  std::error_code ec;
  // With an error code, a missing root yields an empty listing instead of an exception; a save
  // refused early may not have created it.
  for (const auto& e : fs::directory_iterator(root, ec)) names.push_back(e.path().filename());
  return names;
}

// A saved clip's directory holds what its record names and nothing of the render's work.
const std::vector<std::string> kRecordFiles{"clip.mp4", "meta.json", "thumbnail.jpg"};

// Sorted so that the result can be compared directly with kRecordFiles, which is written in
// alphabetical order. A missing directory throws here, since a saved clip must have one.
std::vector<std::string> dir_entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveClip, FreezeWithDrawingFramesComesOutWhole) {
  TestShell shell;
  const auto source = make_fixture(shell.dir.path(), Fixture::Sine48k, 12);
  const auto box = make_box_png(shell.dir.path(), "box.png", 0, 255, 0);
  // Source 1 to 11 gives 10 s of moving picture; the 3 s freeze makes 13 s, with the pause at 5 -
  // 1 = 4 s of the clip.
  auto args = save_args(source, 1, 11, 5, 3);
  // 24 frames at 12 per second last 2 s, less than the 3 s freeze, so the last one has to hold for
  // the final second. The look at 6.8 s below depends on that.
  args["drawing"] = overlay(box, 24, 12, "drawingPointSec", 4);

  const auto answer = shell.call(composition::build_command_table(), "save_clip", args);
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  const json& r = answer.value;
  // The answer's length and the length in the file's own video stream are checked separately, each
  // to within one picture at 25 per second.
  EXPECT_NEAR(r["durationSec"].get<double>(), 13.0, 0.04);
  EXPECT_NEAR(
      std::stod(stream_value(fs::path(r["filePath"].get<std::string>()), "v:0", "duration")), 13.0,
      0.04);
  EXPECT_EQ(r["clipPausePointSec"], 4.0);
  EXPECT_EQ(r["createdAt"], "2026-05-01T10:00:00.000Z");
  EXPECT_EQ(r["updatedAt"], nullptr);
  EXPECT_EQ(r["drawingEvents"], json::array());
  EXPECT_EQ(r["movingVideoNarrations"], json::array());

  const fs::path clip = r["filePath"].get<std::string>();
  const fs::path dir = clip.parent_path();
  // The directory is named after the clip's id, and it must be the sole entry under the root: a
  // leftover work directory would show up beside it.
  EXPECT_EQ(dir.filename(), r["clipId"].get<std::string>());
  EXPECT_EQ(clips_root_entries(shell), std::vector<std::string>{dir.filename()});

  // One sound stream at the source's rate, as long as the picture: a freeze silence at
  // another rate would play too fast or too slow after the stream copy.
  EXPECT_EQ(stream_value(clip, "a", "sample_rate"), "48000");
  EXPECT_NEAR(std::stod(stream_value(clip, "a:0", "duration")), 13.0, 0.06);
  EXPECT_EQ(stream_value(clip, "v:0", "width"), "320");

  // The pause [4, 7): one still picture with the drawing on it, and silence.
  const auto frozen = grey_frames(clip, 4.05, 2.9);
  // 2.9 s at 25 pictures per second is about 72, so 70 allows for the edges. The window runs from
  // 4.05 to 6.95 to stay clear of the moving pictures on both sides.
  ASSERT_GE(frozen.size(), 70u);
  for (const auto& f : frozen) EXPECT_LT(difference(frozen.front(), f), 1.0);
  const auto moving = grey_frames(clip, 0.5, 2.0);
  ASSERT_GE(moving.size(), 40u);
  // Guards the stillness check above: if the source hardly moved, small differences during the
  // pause would prove nothing.
  EXPECT_GT(difference(moving.front(), moving.back()), 3.0);
  // The silent window ends at 6.9, inside the pause. The two windows after it show that the sound
  // is there before the pause and comes back after it.
  EXPECT_LT(peak_level(clip, 4.1, 2.8), 0.002);
  EXPECT_GT(peak_level(clip, 1.0, 2.0), 0.05);
  EXPECT_GT(peak_level(clip, 8.0, 2.0), 0.05);

  // The drawing shows during the pause only.
  EXPECT_TRUE(is_green(corner_at(clip, 4.5)));
  EXPECT_TRUE(is_green(corner_at(clip, 6.8)));
  EXPECT_FALSE(is_green(corner_at(clip, 2.0)));
  EXPECT_FALSE(is_green(corner_at(clip, 8.0)));

  // The poster has a width of its own, 480 against the clip's 320, and carries the drawing, so it
  // shows the paused picture and not the opening one.
  const fs::path poster = r["thumbnailPath"].get<std::string>();
  EXPECT_EQ(stream_value(poster, "v:0", "width"), "480");
  EXPECT_TRUE(is_green(corner_at(poster)));

  auto meta = video::clip::parse_clip_metadata(read_bytes(dir / "meta.json"));
  ASSERT_TRUE(meta.ok()) << meta.error().message;
  EXPECT_EQ(meta->id, r["clipId"]);
  EXPECT_EQ(meta->name, "Clip 1");
  EXPECT_EQ(meta->source_ref, source.string());
  // The source fields keep the selection as it was sent, while the clip's pause point is counted
  // from the clip's start: 5 - 1 = 4.
  EXPECT_EQ(meta->source_start_sec, 1);
  EXPECT_EQ(meta->source_end_sec, 11);
  EXPECT_EQ(meta->source_pause_point_sec, 5);
  EXPECT_EQ(meta->clip_pause_point_sec, 4);
  // Compared exactly: the record and the answer must carry the same number, not two separate
  // measurements.
  EXPECT_EQ(meta->duration_sec, r["durationSec"].get<double>());
  EXPECT_EQ(meta->video_file, "clip.mp4");
  EXPECT_EQ(meta->thumbnail_file, "thumbnail.jpg");
  // The arguments said "recent"; the record reads back as Workspace.
  EXPECT_EQ(meta->location_type, video::clip::ClipLocationType::Workspace);
  EXPECT_TRUE(meta->has_drawings);
  EXPECT_FALSE(meta->has_tracking);
  EXPECT_EQ(meta->freeze_duration_sec, 3.0);
  EXPECT_TRUE(meta->drawing_events.empty());
  EXPECT_EQ(dir_entries(dir), kRecordFiles);
}

// The page sends a still stretch once: an empty text repeats the picture before it, and
// each picture holds until the next one comes.
TEST(SaveClip, RepeatedOverlayFramesHoldTheirPicture) {
  TestShell shell;
  const auto source = make_fixture(shell.dir.path(), Fixture::Sine48k, 8);
  const auto green = base64(read_bytes(make_box_png(shell.dir.path(), "g.png", 0, 255, 0)));
  const auto blue = base64(read_bytes(make_box_png(shell.dir.path(), "b.png", 0, 0, 255)));
  // At 12 per second, entry 12 comes 1 s into the drawing. The drawing starts at clip 2 s, so
  // green holds from 2 to 3 s and blue from 3 s to the end of the freeze at 5 s.
  std::vector<std::string> frames(24, "");
  frames[0] = green;
  frames[12] = blue;
  auto args = save_args(source, 1, 7, 3, 3);
  args["drawing"] = json{{"drawingPointSec", 2},
                         {"overlayFramesPngBase64", frames},
                         {"overlayFps", 12},
                         {"overlayWidth", 320},
                         {"overlayHeight", 240}};

  const auto answer = shell.call(composition::build_command_table(), "save_clip", args);
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  // Source 1 to 7 is 6 s, plus 3 s of freeze.
  EXPECT_NEAR(answer.value["durationSec"].get<double>(), 9.0, 0.04);
  const fs::path clip = answer.value["filePath"].get<std::string>();
  EXPECT_TRUE(is_green(corner_at(clip, 2.1)));
  EXPECT_TRUE(is_green(corner_at(clip, 2.9)));
  EXPECT_TRUE(is_blue(corner_at(clip, 3.1)));
  // The 24 entries end at 4 s, so blue here shows the last picture held beyond the list.
  EXPECT_TRUE(is_blue(corner_at(clip, 4.9)));
  EXPECT_FALSE(is_blue(corner_at(clip, 5.5)));
  EXPECT_EQ(dir_entries(clip.parent_path()), kRecordFiles);

  // Nothing comes before the first frame for it to repeat.
  args["drawing"]["overlayFramesPngBase64"] = {"", green};
  EXPECT_EQ(shell.call(composition::build_command_table(), "save_clip", args).value,
            "Could not read the drawing overlay: a frame is empty");
}

// The page sends only the painted area of a frame, with its place on the full frame; it is
// laid there, and a full frame of the older form still comes through as it is.
TEST(SaveClip, PartialOverlayFramesLieAtTheirOffset) {
  TestShell shell;
  const auto source = make_fixture(shell.dir.path(), Fixture::Sine48k, 8);
  // A picture of 80 x 60, a quarter of the overlay's width and height.
  const auto green = read_bytes(make_solid_png(shell.dir.path(), "g.png", 80, 60, "0x00ff00"));
  const auto blue = base64(read_bytes(make_box_png(shell.dir.path(), "b.png", 0, 0, 255)));
  std::vector<std::string> frames(24, "");
  // The offset puts the picture flush into the lower right corner: 240 + 80 = 320 and 180 + 60 =
  // 240, the furthest place that still fits.
  frames[0] = base64(with_offset(green, 240, 180));
  frames[12] = blue;
  auto args = save_args(source, 1, 7, 3, 3);
  args["drawing"] = json{{"drawingPointSec", 2},
                         {"overlayFramesPngBase64", frames},
                         {"overlayFps", 12},
                         {"overlayWidth", 320},
                         {"overlayHeight", 240}};

  const auto answer = shell.call(composition::build_command_table(), "save_clip", args);
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  const fs::path clip = answer.value["filePath"].get<std::string>();
  // The box covers cells 24..31 x 18..23 of the 32x24 picture.
  EXPECT_TRUE(is_green(cell_at(clip, 2.5, 28, 21)));
  // These looks go left of the box, above it and into the opposite corner. A picture stretched
  // over the full frame or laid at the origin would fail at least one of them.
  EXPECT_FALSE(is_green(cell_at(clip, 2.5, 20, 21)));
  EXPECT_FALSE(is_green(cell_at(clip, 2.5, 28, 15)));
  EXPECT_FALSE(is_green(corner_at(clip, 2.5)));
  EXPECT_TRUE(is_blue(corner_at(clip, 3.5)));
  // A new frame replaces the one before it; the partial picture must not stay visible beneath the
  // full one.
  EXPECT_FALSE(is_green(cell_at(clip, 3.5, 28, 21)));

  // The first row is one pixel too far, 241 + 80 = 321 against a width of 320. The width is held
  // as JSON so that a row can send null, meaning no size.
  const struct {
    const char* name;
    std::string frame;
    json width;
    std::string error;
  } refused[] = {
      {"past the right edge", base64(with_offset(green, 241, 0)), 320,
       "Could not read the drawing overlay: a frame lies outside the overlay"},
      {"above the top", base64(with_offset(green, 0, -1)), 320,
       "Could not read the drawing overlay: a frame lies outside the overlay"},
      {"no overlay size", base64(with_offset(green, 0, 0)), nullptr,
       "Could not read the drawing overlay: a partial frame without the overlay's size"},
  };
  // Only the frames and the width change between rows. The other arguments are those of the save
  // that succeeded above, so a refusal can come from nothing else.
  for (const auto& c : refused) {
    args["drawing"]["overlayFramesPngBase64"] = {c.frame};
    args["drawing"]["overlayWidth"] = c.width;
    EXPECT_EQ(shell.call(composition::build_command_table(), "save_clip", args).value, c.error)
        << c.name;
  }

  // Picture data that breaks off is found only as the frames are laid, while ffmpeg runs:
  // the save fails with it rather than finishing without the drawing.
  auto cut_short = with_offset(green, 0, 0);
  // Keeps the picture's header, the four letters of the chunk type and the 8 bytes after them;
  // zeros then stand where the rest of the data should be. The start still looks like a PNG, so
  // the damage shows only on decoding.
  cut_short.resize(cut_short.find("IDAT") + 12);
  cut_short += std::string(16, '\0');
  args["drawing"]["overlayFramesPngBase64"] = {base64(cut_short)};
  // The last refused row left the width null, which would bring the text about a missing size
  // instead of the decoding failure.
  args["drawing"]["overlayWidth"] = 320;
  const auto broken = shell.call(composition::build_command_table(), "save_clip", args);
  EXPECT_FALSE(broken.resolved);
  // Only the beginning is compared, leaving room for the decoder's own details after it.
  EXPECT_TRUE(broken.value.get<std::string>().starts_with(
      "Could not read the drawing overlay: a frame does not decode"))
      << broken.value.dump();
  // One entry remains, from the successful save at the top of the test. The refusals and the
  // broken render must not add any.
  EXPECT_EQ(clips_root_entries(shell).size(), 1u) << "only the clip saved first";
}

// Sends the frames as the page's upload does, each distinct one once ("" repeats the one
// before); answers the save's reference to them.
json upload_frames(TestShell& shell, const std::vector<std::string>& pngs) {
  // The upload stays open when this helper returns. The save that names it is what ends it,
  // whether it succeeds or fails.
  const auto begun = shell.call(composition::build_command_table(), "begin_overlay_upload");
  EXPECT_TRUE(begun.resolved) << begun.value.dump();
  const auto id = begun.value["uploadId"].get<std::string>();
  json names = json::array();
  for (size_t i = 0; i < pngs.size(); ++i) {
    if (pngs[i].empty()) {
      // An empty entry keeps its place in the list but sends nothing, so positions still match the
      // overlay's timing.
      names.push_back("");
      continue;
    }
    // The frame's index serves as its name: with pictures at 0 and 12 the names are "0" and "12",
    // and the entries between stay empty.
    const auto name = std::to_string(i);
    // Both calls report trouble through a value that tests true, so false means accepted. The size
    // is announced first, then the bytes are written.
    EXPECT_FALSE(shell.app.uploads.admit(id, name, pngs[i].size()));
    EXPECT_FALSE(shell.app.uploads.write(id, name, pngs[i]));
    names.push_back(name);
  }
  return json{{"uploadId", id}, {"frames", names}};
}

// The root counts as clean when it is empty or was never created. The emptiness test answers false
// for a missing directory, hence the second check.
bool no_uploads_left(const TestShell& shell) {
  std::error_code ec;
  const auto root = shell.dir.path() / "data" / "overlay-uploads";
  return fs::is_empty(root, ec) || !fs::exists(root);
}

TEST(SaveClip, UploadedFramesMakeTheClipTheirTextsMake) {
  TestShell shell;
  const auto source = make_fixture(shell.dir.path(), Fixture::Sine48k, 8);
  const auto green = read_bytes(make_box_png(shell.dir.path(), "g.png", 0, 255, 0));
  const auto blue = read_bytes(make_box_png(shell.dir.path(), "b.png", 0, 0, 255));
  std::vector<std::string> pngs(24, "");
  pngs[0] = green;
  pngs[12] = blue;
  std::vector<std::string> texts(24, "");
  texts[0] = base64(green);
  texts[12] = base64(blue);
  // Holds the fields shared by both saves. Starting again from it for the second save drops the
  // texts, so the pictures can come only from the upload.
  const json drawing{
      {"drawingPointSec", 2}, {"overlayFps", 12}, {"overlayWidth", 320}, {"overlayHeight", 240}};
  auto args = save_args(source, 1, 7, 3, 3);
  args["drawing"] = drawing;
  args["drawing"]["overlayFramesPngBase64"] = texts;
  const auto by_text = shell.call(composition::build_command_table(), "save_clip", args);
  args["drawing"] = drawing;
  args["drawing"]["overlayUpload"] = upload_frames(shell, pngs);
  const auto by_upload = shell.call(composition::build_command_table(), "save_clip", args);
  ASSERT_TRUE(by_text.resolved) << by_text.value.dump();
  ASSERT_TRUE(by_upload.resolved) << by_upload.value.dump();
  EXPECT_EQ(by_upload.value["durationSec"], by_text.value["durationSec"]);
  // Ten seconds reach past the 9 s clip, so every picture is compared, including those of the
  // freeze.
  const auto text_frames = grey_frames(by_text.value["filePath"].get<std::string>(), 0, 10);
  // From here on this name means the decoded pictures and hides the helper function used above.
  const auto upload_frames = grey_frames(by_upload.value["filePath"].get<std::string>(), 0, 10);
  // The loop below indexes both lists, so a difference in length has to stop the test first.
  ASSERT_EQ(upload_frames.size(), text_frames.size());
  // Both clips are encoded separately, so pictures are compared with a small allowance and not
  // byte for byte.
  for (size_t i = 0; i < text_frames.size(); ++i) {
    EXPECT_LT(difference(upload_frames[i], text_frames[i]), 1.0) << "frame " << i;
  }
  // Two clips that both lacked the drawing would also match, so this look confirms that the second
  // picture arrived: 2 s + 12 / 12 s = 3 s.
  EXPECT_TRUE(is_blue(corner_at(by_upload.value["filePath"].get<std::string>(), 3.1)));
  EXPECT_TRUE(no_uploads_left(shell)) << "the upload goes with its save";

  // The upload went with its save: naming it again finds nothing.
  const auto again = shell.call(composition::build_command_table(), "save_clip", args);
  EXPECT_EQ(again.value, "Could not read the drawing overlay: the upload is unknown or has ended");
}

// A frame the reference names but the page never sent fails the save with its text; the
// upload's directory goes all the same and nothing is stored.
TEST(SaveClip, AFrameMissingFromItsUploadFailsTheSave) {
  TestShell shell;
  const auto source = make_fixture(shell.dir.path(), Fixture::Sine48k, 8);
  const auto green = read_bytes(make_box_png(shell.dir.path(), "g.png", 0, 255, 0));
  // What is sent and what is named are kept apart so that they can disagree. In the first row "0"
  // is sent and "" repeats it, which leaves "5" as the first name without a picture. The name with
  // a path in it is answered like any other that was not uploaded, and the third row sends bytes
  // that are no PNG.
  const struct {
    const char* key;
    const char* point_key;
    std::vector<std::string> sent;
    std::vector<std::string> named;
    std::string error;
  } cases[] = {
      {"drawing",
       "drawingPointSec",
       {green},
       {"0", "", "5"},
       "Could not read the drawing overlay: frame 5 was not uploaded"},
      {"tracking",
       "trackingPointSec",
       {green},
       {"0", "../0"},
       "Could not read the tracking overlay: frame ../0 was not uploaded"},
      {"drawing",
       "drawingPointSec",
       {"not a picture"},
       {"0"},
       "Could not read the drawing overlay: a frame is not a PNG image"},
      {"tracking",
       "trackingPointSec",
       {green},
       {"", "0"},
       "Could not read the tracking overlay: a frame is empty"},
  };
  for (const auto& c : cases) {
    auto reference = upload_frames(shell, c.sent);
    // Replaces the names the helper returned with those of the row, while the upload id stays
    // valid.
    reference["frames"] = c.named;
    auto args = save_args(source, 1, 7, 3, 3);
    args[c.key] = json{{c.point_key, 1},
                       {"overlayUpload", reference},
                       {"overlayFps", 12},
                       {"overlayWidth", 320},
                       {"overlayHeight", 240}};
    const auto answer = shell.call(composition::build_command_table(), "save_clip", args);
    EXPECT_FALSE(answer.resolved) << c.error;
    EXPECT_TRUE(answer.value.get<std::string>().starts_with(c.error)) << answer.value.dump();
    // Checked after each row in the same shell, so a row that leaves something behind is named by
    // its own text.
    EXPECT_TRUE(no_uploads_left(shell)) << c.error;
    EXPECT_TRUE(clips_root_entries(shell).empty()) << c.error;
  }
}

TEST(SaveClip, TrackingRingsOnlyInTheirStretch) {
  TestShell shell;
  const auto source = make_fixture(shell.dir.path(), Fixture::Sine48k, 7);
  const auto ring = make_box_png(shell.dir.path(), "ring.png", 0, 0, 255);
  // 6 s of source with a freeze of 0: the pause point is recorded but adds no time to the clip.
  auto args = save_args(source, 0.5, 6.5, 1, 0);
  // 25 frames at 25 per second cover exactly 1 s, from 2 to 3 s of the clip. Unlike a drawing in a
  // freeze, the last ring must not hold on after that, as the look at 3.5 s checks.
  args["tracking"] = overlay(ring, 25, 25, "trackingPointSec", 2);

  const auto answer = shell.call(composition::build_command_table(), "save_clip", args);
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  EXPECT_NEAR(answer.value["durationSec"].get<double>(), 6.0, 0.04);
  const fs::path clip = answer.value["filePath"].get<std::string>();
  EXPECT_FALSE(is_blue(corner_at(clip, 1.0)));
  EXPECT_TRUE(is_blue(corner_at(clip, 2.1)));
  EXPECT_TRUE(is_blue(corner_at(clip, 2.9)));
  EXPECT_FALSE(is_blue(corner_at(clip, 3.5)));
  EXPECT_FALSE(is_blue(corner_at(clip, 5.5)));
  EXPECT_EQ(stream_value(clip, "a", "sample_rate"), "48000");
  const auto dir = clip.parent_path();
  EXPECT_EQ(dir_entries(dir), kRecordFiles);
  auto meta = video::clip::parse_clip_metadata(read_bytes(dir / "meta.json"));
  ASSERT_TRUE(meta.ok());
  EXPECT_TRUE(meta->has_tracking);
  EXPECT_FALSE(meta->has_drawings);
}

// A pause in a tracked clip: the rings show on its still when it falls in their stretch,
// and the pictures before and after it keep their rings' frames (the tracked stretch is
// cut at the pause, its second half starting part-way through a ring frame).
TEST(SaveClip, APauseInATrackedClipKeepsTheRingsInStep) {
  TestShell shell;
  const auto source = make_fixture(shell.dir.path(), Fixture::Sine48k, 7);
  const auto blue = base64(read_bytes(make_box_png(shell.dir.path(), "b.png", 0, 0, 255)));
  const auto green = base64(read_bytes(make_box_png(shell.dir.path(), "g.png", 0, 255, 0)));
  // Rings over source 2.5 to 3.5: blue up to 3.02, green after.
  std::vector<std::string> frames(25, "");
  frames[0] = blue;
  // Entry 13 comes 13 / 25 = 0.52 s into the stretch, which gives the change at 3.02 s of the
  // source. It is close to the first row's pause at 3.0 s, so a small slip in timing would move
  // the colour change.
  frames[13] = green;
  const auto table = composition::build_command_table();
  enum Shown { Clear, Blue, Green };
  // Turns a colour into one of three names, so a failed check tells which picture was showing and
  // not just that the expected one was absent.
  const auto shown = [](Rgb c) { return is_blue(c) ? Blue : is_green(c) ? Green : Clear; };
  // The clip starts at source 0.5 s and the freeze lasts 1 s, so whatever follows the pause moves
  // back by 1 s. In the first row the pause covers clip 2.5 to 3.5 s: blue is frozen, green starts
  // at 2.52 + 1 = 3.52 s and the rings end at 4 s. In the last row the pause starts at 4.5 s,
  // after the rings, which therefore stay at 2 to 3 s.
  const struct {
    const char* name;
    double pause;                                       // source seconds
    std::vector<std::pair<double, Shown>> clip_frames;  // clip seconds
  } cases[] = {
      {"inside the rings' stretch",
       3.0,
       {{1.9, Clear},
        {2.1, Blue},
        {2.4, Blue},
        {2.6, Blue},
        {3.4, Blue},
        {3.6, Green},
        {3.9, Green},
        {4.1, Clear}}},
      {"where the rings begin",
       2.5,
       {{1.9, Clear}, {2.1, Blue}, {2.9, Blue}, {3.1, Blue}, {3.6, Green}, {4.1, Clear}}},
      {"before the rings",
       1.5,
       {{0.5, Clear}, {1.5, Clear}, {3.1, Blue}, {3.6, Green}, {4.6, Clear}}},
      {"after the rings",
       5.0,
       {{2.1, Blue}, {2.6, Green}, {3.1, Clear}, {4.6, Clear}, {5.1, Clear}}},
  };
  for (const auto& c : cases) {
    auto args = save_args(source, 0.5, 6.5, c.pause, 1);
    // The helper supplies the rate, size and point; its single frame is replaced on the next line
    // by the list with two pictures.
    args["tracking"] = overlay(shell.dir.path() / "b.png", 1, 25, "trackingPointSec", 2);
    args["tracking"]["overlayFramesPngBase64"] = frames;
    const auto answer = shell.call(table, "save_clip", args);
    ASSERT_TRUE(answer.resolved) << c.name << ": " << answer.value.dump();
    // A piece cut half-way through a picture rounds to whole pictures.
    EXPECT_NEAR(answer.value["durationSec"].get<double>(), 7.0, 0.05) << c.name;
    const fs::path clip = answer.value["filePath"].get<std::string>();
    for (const auto& [at, expected] : c.clip_frames) {
      EXPECT_EQ(shown(corner_at(clip, at)), expected) << c.name << " at " << at;
    }
    // The pause less 0.5 is its place in the clip. The silent window covers 0.1 to 0.9 s of the
    // freeze, and the next one begins 0.1 s after the freeze ends.
    EXPECT_LT(peak_level(clip, c.pause - 0.5 + 0.1, 0.8), 0.002) << c.name << ": silent pause";
    EXPECT_GT(peak_level(clip, c.pause - 0.5 + 1.1, 0.5), 0.05) << c.name << ": sound after it";
    EXPECT_EQ(dir_entries(clip.parent_path()), kRecordFiles) << c.name;
  }
}

// A source whose picture stops at 4 s while its sound runs on to 6 s.
fs::path make_short_picture_source(const fs::path& dir) {
  const auto out = dir / "short-picture.mp4";
  // Nothing tells ffmpeg to stop at the shorter input, so the file keeps 2 s of sound beyond its
  // last picture.
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=4", "-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=48000:duration=6", "-c:v", "libx264", "-preset",
          "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", out.string()});
  return out;
}

TEST(SaveClip, ARangePastThePicturesEndEndsSoundWithPicture) {
  TestShell shell;
  const auto source = make_short_picture_source(shell.dir.path());
  const auto ring = make_box_png(shell.dir.path(), "ring.png", 0, 0, 255);
  const auto table = composition::build_command_table();
  struct Case {
    const char* name;
    json args;
    double picture;  // seconds of clip the source's picture allows
  };
  // The range asks for 5 s from source 1 s, but the picture ends at 4 s and allows only 3. The
  // rings lie at clip 1 to 2 s, well inside that.
  auto tracked = save_args(source, 1, 6, 1, 0);
  tracked["tracking"] = overlay(ring, 25, 25, "trackingPointSec", 1);
  auto drawn = save_args(source, 1, 6, 3.5, 0);
  // 50 frames at 25 per second would run from 2.5 to 4.5 s of the clip, past the picture's end at
  // 3 s. The overlay must not lengthen the clip.
  drawn["drawing"] = overlay(ring, 50, 25, "drawingPointSec", 2.5);
  // The expected length is 4 - 1 = 3 s of picture, plus 1 s in the rows with a freeze, also when
  // the pause comes only 0.1 s before the picture ends.
  const Case cases[] = {
      {"plain range", save_args(source, 1, 6, 1, 0), 3},
      {"pause inside the picture", save_args(source, 1, 6, 2, 1), 4},
      {"pause just before the picture's end", save_args(source, 1, 6, 3.9, 1), 4},
      {"tracking stretch", tracked, 3},
      {"drawing over the last moving second", drawn, 3},
  };
  for (const auto& c : cases) {
    const auto answer = shell.call(table, "save_clip", c.args);
    ASSERT_TRUE(answer.resolved) << c.name << ": " << answer.value.dump();
    const fs::path clip = answer.value["filePath"].get<std::string>();
    const double picture = std::stod(stream_value(clip, "v:0", "duration"));
    // One AAC frame is 1024 samples, about 0.021 s at 48000 per second, which is why sound and
    // picture may differ by up to 0.03 s below.
    const double sound = std::stod(stream_value(clip, "a:0", "duration"));
    EXPECT_NEAR(picture, c.picture, 0.1) << c.name;
    // One AAC frame is the finest a sound track can end on.
    EXPECT_NEAR(sound, picture, 0.03) << c.name;
    EXPECT_NEAR(answer.value["durationSec"].get<double>(), picture, 0.05) << c.name;
  }
}

TEST(SaveClip, APauseAtOrPastTheLastPictureFreezesThatPicture) {
  TestShell shell;
  const auto ended = make_fixture(shell.dir.path(), Fixture::Sine48k, 3);
  const auto short_picture = make_short_picture_source(shell.dir.path());
  const auto green = make_box_png(shell.dir.path(), "green.png", 0, 255, 0);
  const auto table = composition::build_command_table();
  struct Case {
    const char* name;
    json args;
    // At 25 pictures per second the last one starts 0.04 s before the picture's end: 2.96 for 3 s,
    // 3.96 for 4 s.
    double last_picture;  // the source's last picture, the one frozen
  };
  // A video played to its end reports its duration, past its last picture's start.
  auto at_the_end = save_args(ended, 1, 3, 3, 1);
  // The point is 3 - 1 = 2 s, as asked for, although the picture that gets frozen starts at 1.96
  // s. The drawing still has to land on it.
  at_the_end["drawing"] = overlay(green, 1, 25, "drawingPointSec", 2);
  const Case cases[] = {
      {"paused at the end", at_the_end, 2.96},
      {"paused where only sound goes on", save_args(short_picture, 1, 6, 5, 1), 3.96},
  };
  // Keeps the paths in case order; the check after the loop relies on the first being the clip
  // with the drawing.
  std::vector<fs::path> clips;
  for (const auto& c : cases) {
    const auto answer = shell.call(table, "save_clip", c.args);
    ASSERT_TRUE(answer.resolved) << c.name << ": " << answer.value.dump();
    const fs::path clip = answer.value["filePath"].get<std::string>();
    clips.push_back(clip);
    const double start = c.args["startSec"].get<double>();
    // The answer reports the pause moved back to the last picture: 2.96 - 1 = 1.96 s for the first
    // case, not the 2 s that were asked for.
    EXPECT_NEAR(answer.value["clipPausePointSec"].get<double>(), c.last_picture - start, 0.01)
        << c.name;
    const double picture = std::stod(stream_value(clip, "v:0", "duration"));
    // The last picture's own 0.04 s and the 1 s freeze are added: 2.96 + 0.04 - 1 + 1 = 3 s, and 4
    // s for the other source.
    EXPECT_NEAR(picture, c.last_picture + 0.04 - start + 1, 0.1) << c.name;
    auto meta = video::clip::parse_clip_metadata(read_bytes(clip.parent_path() / "meta.json"));
    ASSERT_TRUE(meta.ok()) << meta.error().message;
    // The record stores the moved pause as well, so it agrees with the picture that was frozen.
    EXPECT_NEAR(meta->source_pause_point_sec, c.last_picture, 0.01) << c.name;
    EXPECT_TRUE(fs::exists(answer.value["thumbnailPath"].get<std::string>())) << c.name;
  }
  EXPECT_TRUE(is_green(corner_at(clips[0], 2.5))) << "the drawing lies over the frozen picture";
}

// One selection in source seconds and the text it must be refused with.
struct Refusal {
  const char* name;
  double start, end, pause;
  const char* text;
};

TEST(SaveClip, RefusedSelectionsAndMissingSourcesLeaveNothingBehind) {
  TestShell shell;
  const auto source = make_fixture(shell.dir.path(), Fixture::Sine48k, 3);
  const char* invalid = "That selection isn't a valid clip.";
  // Several rows lie only just outside a limit: 360.02 s is barely over six minutes, and the
  // pauses miss the range by 0.02 s. A pause 0.005 s before the start is accepted in a later test,
  // so the allowance lies between the two.
  const Refusal cases[] = {
      {"half_a_second", 0, 0.5, 0.2, invalid},
      {"end_before_start", 2, 1, 1.5, invalid},
      {"longer_than_six_minutes", 0, 360.02, 1, invalid},
      {"pause_before_range", 1, 2, 0.98, invalid},
      {"pause_after_range", 1, 2, 2.02, invalid},
      {"negative_start", -1, 1, 0, invalid},
  };
  const auto table = composition::build_command_table();
  for (const auto& c : cases) {
    const auto answer =
        shell.call(table, "save_clip", save_args(source, c.start, c.end, c.pause, 0));
    EXPECT_FALSE(answer.resolved) << c.name;
    EXPECT_EQ(answer.value, c.text) << c.name;
  }
  const fs::path missing = shell.dir.path() / "gone.mp4";
  // A missing file, a relative path and a directory are answered with the same text.
  for (const fs::path& path : {missing, fs::path("relative.mp4"), shell.dir.path()}) {
    const auto answer = shell.call(table, "save_clip", save_args(path, 0, 2, 1, 0));
    EXPECT_EQ(answer.value, "The original video could not be found.") << path;
  }
  // The selection and source are good here, so the refusal comes from the frame's text: "#" is
  // character 35 and stands at offset 0.
  auto bad_frame = save_args(source, 0, 2, 1, 1);
  bad_frame["drawing"] = {
      {"drawingPointSec", 1}, {"overlayFramesPngBase64", {"#not"}}, {"overlayFps", 12}};
  const auto answer = shell.call(table, "save_clip", bad_frame);
  EXPECT_EQ(answer.value, "Could not read the drawing overlay: Invalid symbol 35, offset 0.");
  // A file that is no video is refused as such, before its sound is looked for.
  const auto notes = make_fixture(shell.dir.path(), Fixture::TextFile);
  EXPECT_EQ(shell.call(table, "save_clip", save_args(notes, 0, 2, 1, 1)).value,
            "This file isn't a supported video format.");
  // One check at the end covers every refusal above, since they share the shell and a leftover
  // from any of them would still be there.
  EXPECT_TRUE(clips_root_entries(shell).empty());
}

// An ffmpeg first on PATH whose encodes end as on a full disk; every other run is the
// real tool's.
class FullDiskEncoder {
 public:
  // Saves the old PATH before the body changes it, so the destructor has the value to put back.
  explicit FullDiskEncoder(const fs::path& dir) : old_path_(std::getenv("PATH")) {
    // Has to come before PATH changes: afterwards the name could resolve to the script itself,
    // which would then run itself instead of the real tool.
    const auto real = sidecar_path("ffmpeg");
    const auto tools = dir / "full-disk-tools";
    fs::create_directories(tools);
    // The arguments are padded with spaces so that libx264 matches only as a whole word. The
    // script prints an error like ffmpeg's own to the error stream and exits with 1; otherwise it
    // replaces itself with the real program, passing the arguments on unchanged.
    testing_support::write_file(
        tools / "ffmpeg",
        "#!/bin/sh\ncase \" $* \" in *' libx264 '*)\n"
        "  echo '[out#0/mp4 @ 0x5581] Error writing trailer: No space left on device' >&2\n"
        "  exit 1;;\nesac\nexec '" +
            real.string() + "' \"$@\"\n");
    // A newly written file is not executable by default, and the script must be for it to run.
    fs::permissions(tools / "ffmpeg", fs::perms::owner_all);
    ::setenv("PATH", (tools.string() + ":" + old_path_).c_str(), 1);
  }
  // PATH belongs to the whole process, so without this the tests that run later would meet the
  // failing encoder too.
  ~FullDiskEncoder() { ::setenv("PATH", old_path_.c_str(), 1); }

 private:
  // A fatal gtest assertion cannot be used in a function that returns a value, so a failed lookup
  // is recorded and an empty path returned.
  static fs::path sidecar_path(const char* name) {
    auto command = base::sidecar::make_command(name);
    EXPECT_TRUE(command);
    return command ? command->program : fs::path();
  }
  std::string old_path_;
};

TEST(SaveClip, AFullDiskIsToldAndLeavesNoWorkBehind) {
  TestShell shell;
  const auto source = make_fixture(shell.dir.path(), Fixture::Sine48k, 3);
  const auto table = composition::build_command_table();
  // Made after the source, which is created with PATH still untouched, and destroyed before the
  // shell, whose directory holds the script.
  FullDiskEncoder full(shell.dir.path());
  // Without a freeze the whole message is fixed; the frozen save below is compared only by its
  // ending.
  const auto plain = shell.call(table, "save_clip", save_args(source, 0, 2, 1, 0));
  EXPECT_FALSE(plain.resolved);
  EXPECT_EQ(plain.value, "Could not render this clip: the disk is full.");
  // A freeze may fail in a step of its own, in that step's words.
  const auto frozen = shell.call(table, "save_clip", save_args(source, 0, 2, 1, 1));
  EXPECT_FALSE(frozen.resolved);
  EXPECT_TRUE(frozen.value.get<std::string>().ends_with(": the disk is full."))
      << frozen.value.dump();
  EXPECT_TRUE(clips_root_entries(shell).empty());
}

TEST(SaveClip, PlainRangeWithPauseJustBeforeTheStart) {
  TestShell shell;
  const auto source = make_fixture(shell.dir.path(), Fixture::VideoOnly, 3);
  // The pause is 0.005 s before the start, as rounding can produce. It is accepted and moved to
  // the clip's first moment, so the answer says 0 and not a negative time.
  auto args = save_args(source, 1, 2.5, 0.995, 0);
  args["locationType"] = "myFolder";
  args["locationId"] = "folder-1";
  const auto answer = shell.call(composition::build_command_table(), "save_clip", args);
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  EXPECT_EQ(answer.value["clipPausePointSec"], 0.0);
  EXPECT_NEAR(answer.value["durationSec"].get<double>(), 1.5, 0.1);
  const fs::path dir = fs::path(answer.value["filePath"].get<std::string>()).parent_path();
  EXPECT_EQ(dir_entries(dir), kRecordFiles);
  // A source without sound gets the silent stereo track.
  EXPECT_EQ(stream_value(dir / "clip.mp4", "a", "sample_rate"), "44100");
  auto meta = video::clip::parse_clip_metadata(read_bytes(dir / "meta.json"));
  ASSERT_TRUE(meta.ok());
  EXPECT_FALSE(meta->has_drawings);
  EXPECT_FALSE(meta->has_tracking);
  EXPECT_EQ(meta->location_type, video::clip::ClipLocationType::MyFolder);
  EXPECT_EQ(meta->location_id, "folder-1");
  // The arguments named no athletes, and the record reads back with an empty list.
  EXPECT_TRUE(meta->athlete_ids.empty());
}

// One JSON text and the error that reading it must give, or null when it must be read.
struct ReadCase {
  const char* name;
  const char* json_text;
  const char* failure;  // nullptr: read
};

TEST(SaveClipArgs, OverlayRecordsByTheReadingRules) {
  // An object may hold unknown keys, such as x in the first row. An array is read by position and
  // needs all five elements: a null width is accepted, but leaving the last two off is not. Widths
  // must be whole numbers, while the point and the rate may be written as integers.
  const ReadCase cases[] = {
      {"object", R"({"drawingPointSec":1,"overlayFramesPngBase64":["QQ=="],"overlayFps":12,"x":1})",
       nullptr},
      {"array_of_five", R"([1,["QQ=="],12,null,720])", nullptr},
      {"array_too_short", R"([1,["QQ=="],12])",
       "invalid length 3, expected struct DrawingBakeArgs with 5 elements"},
      {"missing_fps", R"({"drawingPointSec":1,"overlayFramesPngBase64":[]})",
       "missing field `overlayFps`"},
      {"tracking_key_is_not_a_drawing_key",
       R"({"trackingPointSec":1,"overlayFramesPngBase64":[],"overlayFps":1})",
       "missing field `drawingPointSec`"},
      {"fractional_width",
       R"({"drawingPointSec":1,"overlayFramesPngBase64":[],"overlayFps":1,"overlayWidth":1.5})",
       "invalid type: floating point `1.5`, expected i64"},
      {"frame_not_text", R"({"drawingPointSec":1,"overlayFramesPngBase64":[1],"overlayFps":1})",
       "invalid type: integer `1`, expected a string"},
      {"not_a_record", R"("drawing")",
       "invalid type: string \"drawing\", expected struct DrawingBakeArgs"},
      {"upload_without_frames",
       R"({"drawingPointSec":1,"overlayUpload":{"uploadId":"a"},"overlayFps":1})",
       "missing field `frames`"},
      {"upload_frame_not_text",
       R"({"drawingPointSec":1,"overlayUpload":{"uploadId":"a","frames":[0]},"overlayFps":1})",
       "invalid type: integer `0`, expected a string"},
      {"neither_texts_nor_upload", R"({"drawingPointSec":1,"overlayFps":1})",
       "missing field `overlayFramesPngBase64`"},
  };
  for (const auto& c : cases) {
    auto value = json::parse(c.json_text);
    auto read = video::clip::read_drawing_bake_args(value);
    // The rows that read successfully carry the same point, frames and rate, so one set of
    // expectations serves both the object and the array form.
    if (c.failure == nullptr) {
      ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().message;
      EXPECT_EQ(read->point_sec, 1) << c.name;
      EXPECT_EQ(read->overlay_frames_png_base64, std::vector<std::string>{"QQ=="}) << c.name;
      EXPECT_EQ(read->overlay_fps, 12) << c.name;
    } else {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error().message, c.failure) << c.name;
    }
  }
  // An upload reference takes the place of the texts: the names arrive unchanged, including the
  // empty one that means a repeat, and the list of texts stays empty.
  auto uploaded_value = json::parse(
      R"({"drawingPointSec":1,"overlayUpload":{"uploadId":"a","frames":["0",""]},"overlayFps":12})");
  auto uploaded = video::clip::read_drawing_bake_args(uploaded_value);
  ASSERT_TRUE(uploaded.ok()) << uploaded.error().message;
  ASSERT_TRUE(uploaded->upload);
  EXPECT_EQ(uploaded->upload->upload_id, "a");
  EXPECT_EQ(uploaded->upload->frames, (std::vector<std::string>{"0", ""}));
  EXPECT_TRUE(uploaded->overlay_frames_png_base64.empty());
  // Tracking uses the same order of elements: point, frames, rate, width, height. An empty frame
  // list passes at this stage, which checks only the form.
  auto sized_value = json::parse(R"([0,[],25,1280,720])");
  auto sized = video::clip::read_tracking_bake_args(sized_value);
  ASSERT_TRUE(sized.ok());
  EXPECT_EQ(sized->overlay_width, 1280);
  EXPECT_EQ(sized->overlay_height, 720);
}

}  // namespace
