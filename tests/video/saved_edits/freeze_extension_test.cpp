/*
 * Changes the length of a freeze inside generated clips and checks the result by frame count, by
 * single pictures and by where a beep lands. The clips are a moving pattern even in the stretch
 * treated as the freeze, so a picture of the render can be traced to its moment in the source and
 * repeats can be told apart. One test goes through a table of lengths, one uses a silent clip that
 * is all freeze, and the last covers refusals, calling the finishing check directly on files that
 * were never rendered.
 */
#include "video/saved_edits/freeze_extension.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/fake_app.hpp"
#include "video/saved_edits/clip_edit_media.hpp"

namespace {

namespace fs = std::filesystem;
using namespace clip_edit_media;
using render_media::difference;
using render_media::grey_frames;
using render_media::peak_level;
using render_media::stream_value;

// The picture at `out_at` of the render is the source's picture at `source_at`, closer to
// it than to the source 0.4 s later.
void expect_shows(const fs::path& render, double out_at, const fs::path& source, double source_at,
                  const std::string& name) {
  // A span of 0.04 s is one picture at 25 fps. The times passed in sit about half a picture past a
  // frame boundary, such as 1.02, so rounding does not pick a neighbour.
  const auto shown = grey_frames(render, out_at, 0.04);
  const auto same = grey_frames(source, source_at, 0.04);
  const auto other = grey_frames(source, source_at + 0.4, 0.04);
  ASSERT_FALSE(shown.empty() || same.empty() || other.empty()) << name;
  EXPECT_LT(difference(shown[0], same[0]), 2.0) << name << " at " << out_at;
  // The limit above alone could pass if the pattern barely changed; the picture must also be
  // nearer to its own moment than to a later one.
  EXPECT_LT(difference(shown[0], same[0]), difference(shown[0], other[0]))
      << name << " at " << out_at;
}

// One length change: the freeze starts at `t` and goes from `old_sec` to `new_sec`. `frames` adds
// up the pictures before it, in the new freeze and after it. For 3 s to 6 s at second 2 of the 8 s
// clip that is 50 + 150 + 75 = 275, or 11 s.
struct Change {
  const char* name;
  double t, old_sec, new_sec;
  std::int64_t frames;
  std::vector<std::pair<double, double>> shows;  // render time -> source time
  double beep_in_render;                         // the source's beep at 6.5 s lands here
};

TEST(FreezeExtension, LengthensAndShortensWithExactFramesAndSoundInStep) {
  testing_support::TempDir dir;
  const auto source = make_clip_video(dir.path(), "clip.mp4", {8, "320x240", true, 6.5});
  const Change cases[] = {
      // 2 s entrance once, then the settled second four times, then the rest.
      {"three_to_six",
       2,
       3,
       6,
       50 + 50 + 100 + 75,
       {{1.02, 1.02}, {3.02, 3.02}, {4.22, 4.22}, {5.22, 4.22}, {7.62, 4.62}, {9.02, 6.02}},
       9.5},
      // A freeze of at most 2.08 s repeats whole: [2, 3.52) over [2, 6).
      {"one_and_a_half_to_four",
       2,
       1.5,
       4,
       50 + 100 + 112,
       {{1.02, 1.02}, {2.22, 2.22}, {3.82, 2.30}, {5.22, 2.18}, {7.02, 4.54}},
       6.5 - 3.52 + 6},
      {"three_to_one", 2, 3, 1, 50 + 25 + 75, {{2.52, 2.52}, {4.02, 6.02}}, 4.5},
      {"same_length_re_rendered", 2, 3, 3, 50 + 75 + 75, {{4.52, 4.52}, {5.52, 5.52}}, 6.5},
  };
  for (const auto& c : cases) {
    // Each case needs its own directory, because the result is called final.mp4 every time.
    const auto work = dir.path() / c.name;
    fs::create_directories(work);
    auto made = video::clip::bake_freeze_extension(source, work, c.t, c.old_sec, c.new_sec);
    ASSERT_TRUE(made.ok()) << c.name << ": " << made.error().message;
    EXPECT_EQ(made->file, work / "final.mp4") << c.name;
    EXPECT_EQ(picture_frames(made->file), c.frames) << c.name;
    EXPECT_NEAR(made->duration_sec, c.frames / 25.0, 0.05) << c.name;
    // The sound is measured apart from the container, so a track shorter or longer than the
    // pictures shows up.
    EXPECT_NEAR(stream_seconds(made->file, "a:0"), c.frames / 25.0, 0.05) << c.name;
    EXPECT_EQ(stream_value(made->file, "a:0", "sample_rate"), "48000") << c.name;
    for (const auto& [out_at, source_at] : c.shows) {
      expect_shows(made->file, out_at, source, source_at, c.name);
    }
    // The window lies inside the 0.2 s beep, 0.03 s from either end, where the peak is near 0.8.
    // The one below ends 0.1 s before the beep, where only the 0.1 tone should be heard, so a beep
    // that comes too early fails there.
    EXPECT_GT(peak_level(made->file, c.beep_in_render + 0.03, 0.14), 0.4) << c.name;
    EXPECT_LT(peak_level(made->file, c.beep_in_render - 0.45, 0.35), 0.2) << c.name;
  }
}

TEST(FreezeExtension, WholeSilentVideoAsTheFreezeGetsSilenceOfTheSilentClipFormat) {
  testing_support::TempDir dir;
  const auto source = make_clip_video(dir.path(), "still.mp4", {4, "160x120", false});
  // The freeze is the whole file, with nothing before or after it. Its first 2 s play once and [2,
  // 4) plays twice, 6 s or 150 pictures, so render second 4.52 shows source second 2.52.
  auto made = video::clip::bake_freeze_extension(source, dir.path(), 0, 4, 6);
  ASSERT_TRUE(made.ok()) << made.error().message;
  EXPECT_EQ(picture_frames(made->file), 150);
  EXPECT_EQ(stream_value(made->file, "a:0", "sample_rate"), "44100");
  EXPECT_NEAR(stream_seconds(made->file, "a:0"), 6.0, 0.05);
  expect_shows(made->file, 0.52, source, 0.52, "entrance");
  expect_shows(made->file, 4.52, source, 2.52, "repeated rest");
}

TEST(FreezeExtension, RefusesWhatItCannotReadOrVerify) {
  testing_support::TempDir dir;
  const auto notes = dir.path() / "notes.mp4";
  std::ofstream(notes) << "not a video";
  auto made = video::clip::bake_freeze_extension(notes, dir.path(), 1, 1, 2);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().message, "Could not read this clip.");

  const auto source = make_clip_video(dir.path(), "clip.mp4", {4, "160x120", true});
  struct Check {
    double before, new_sec, old_sec;
    const char* text;
  };
  const Check checks[] = {
      {2.0, 3, 1, nullptr},
      {1.0, 1, 2, "The rendered clip looked incomplete."},
  };
  // The file is 4 s long. The first row expects 2 + 3 - 1 = 4 s and passes; the second gives 1 + 1
  // - 2 = 0 s and is refused.
  for (const auto& c : checks) {
    auto checked =
        video::clip::finish_bake_freeze_extension(source, c.before, c.new_sec, c.old_sec);
    if (c.text) {
      ASSERT_FALSE(checked.ok());
      EXPECT_EQ(checked.error().message, c.text);
    } else {
      ASSERT_TRUE(checked.ok()) << checked.error().message;
      EXPECT_NEAR(checked->duration_sec, 4.0, 0.05);
    }
  }
  // The same unreadable file gets a different message here than from the full bake above, since at
  // this stage it stands for the finished render.
  auto unverified = video::clip::finish_bake_freeze_extension(notes, 4, 2, 1);
  ASSERT_FALSE(unverified.ok());
  EXPECT_EQ(unverified.error().message, "The rendered clip could not be verified.");
}

}  // namespace
