#include "video/media/thumbnail_pass.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fake_app.hpp"
#include "video/clip_fixtures.hpp"
#include "video/media/fake_frame_tool.hpp"
#include "video/media/thumbnails.hpp"
#include "video/render_media.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using video::thumbnails::extract_frames_in_one_pass;
using video::thumbnails::PassFrame;
using video_fakes::FakeFrameTool;

// 8 s with B-frames and 4 s between keyframes, so frames are decoded from far back.
fs::path make_long_gop_video(const fs::path& dir) {
  const fs::path out = dir / "long-gop.mp4";
  // At 25 fps, 8 s make 200 frames, so the last one starts at 199 / 25 = 7.96 s, the final time
  // the comparison test asks for.
  render_media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=8", "-c:v", "libx264",
                        "-preset", "veryfast", "-g", "100", "-bf", "3", "-pix_fmt", "yuv420p",
                        out.string()});
  return out;
}

std::string gray_pixels(const fs::path& jpeg) {
  return render_media::run_tool("ffmpeg", {"-v", "error", "-i", jpeg.string(), "-f", "rawvideo",
                                           "-pix_fmt", "gray", "-"})
      .out;
}

double mean_difference(const std::string& a, const std::string& b) {
  // A size mismatch or an empty decode counts as 255, the largest difference a byte can show, so
  // it fails the comparison and the division below never sees zero.
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Plain char may be signed, which would turn levels above 127 negative, so both bytes are made
    // unsigned before subtracting.
    sum += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
  }
  return sum / static_cast<double>(a.size());
}

std::vector<PassFrame> frames_at(const fs::path& dir, const std::vector<double>& times) {
  std::vector<PassFrame> frames;
  for (size_t k = 0; k < times.size(); ++k) {
    char name[32];
    // Zero padding makes name order equal index order, which the sorted listings rely on.
    std::snprintf(name, sizeof name, "thumb_%04zu.jpg", k);
    frames.push_back({dir / name, times[k]});
  }
  return frames;
}

std::vector<std::string> entries_of(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before tests compare them with
  // literal lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ThumbnailPass, FramesMatchSingleFrameExtractionsInOrder) {
  testing_support::TempDir dir;
  const fs::path video = make_long_gop_video(dir.path());
  const fs::path pass_dir = dir.path() / "pass";
  const fs::path single_dir = dir.path() / "single";
  fs::create_directories(pass_dir);
  fs::create_directories(single_dir);
  // Around keyframes, on B-frames, twice inside one group, and the last frame.
  const std::vector<double> times = {0, 0.3, 2.05, 3.99, 4.0, 4.1, 6.66, 7.96};
  const auto frames = frames_at(pass_dir, times);

  std::vector<size_t> ready;
  std::atomic<bool> cancel{false};
  const auto pass = extract_frames_in_one_pass(
      video, frames, 160, cancel, [&](size_t k) { ready.push_back(k); }, 15s);
  EXPECT_FALSE(pass.cancelled);
  EXPECT_EQ(pass.placed, std::vector<bool>(times.size(), true));
  // The callback may not have covered every frame when the pass returns: announced says how many
  // it did, and the caller reports the rest. Joined together, the two parts must give 0 to 7 with
  // no gap or repeat.
  for (size_t k = pass.announced; k < times.size(); ++k) ready.push_back(k);
  EXPECT_EQ(ready, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(entries_of(pass_dir).size(), times.size()) << "the work directory is gone";

  for (size_t k = 0; k < times.size(); ++k) {
    const fs::path single = single_dir / frames[k].output.filename();
    ASSERT_TRUE(video::thumbnails::extract_thumbnail_frame(video, single, times[k], 160));
    const std::string expected = gray_pixels(single);
    // A width of 160 keeps the 640x360 shape, hence 90 rows, at one gray byte per pixel.
    ASSERT_EQ(expected.size(), 160u * 90u);
    EXPECT_LE(mean_difference(gray_pixels(frames[k].output), expected), 1.0)
        << "frame " << k << " at " << times[k] << " s";
  }
}

TEST(ThumbnailPass, FramesPastTheSourceEndAreLeftToTheCaller) {
  testing_support::TempDir dir;
  const fs::path video =
      render_media::make_fixture(dir.path(), render_media::Fixture::VideoOnly, 2);
  std::atomic<bool> cancel{false};
  const auto pass = extract_frames_in_one_pass(
      video, frames_at(dir.path(), {1.5, 1.9, 2.5, 30}), 160, cancel, [](size_t) {}, 15s);
  EXPECT_FALSE(pass.cancelled);
  // Times beyond the end are not an error: their entries stay false and the pass does not count as
  // cancelled.
  EXPECT_EQ(pass.placed, (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(entries_of(dir.path()),
            (std::vector<std::string>{"thumb_0000.jpg", "thumb_0001.jpg", "video-only.mp4"}));
}

// With a stand-in tool that writes two frames and then hangs.
TEST(ThumbnailPass, FramesAreAnnouncedAsTheyAppearAndACancelKillsTheTool) {
  testing_support::TempDir dir;
  const FakeFrameTool tool(dir.path(), -1, 2);
  clip_fixtures::write_file(dir.path() / "source.mp4", "stand-in");
  const auto frames = frames_at(dir.path() / "strip", {0, 1, 2, 3});
  // The strip gets its own directory so that the final listing holds only frames, without the
  // source or the tool's files.
  fs::create_directories(dir.path() / "strip");

  std::atomic<bool> cancel{false};
  std::vector<size_t> ready;
  const auto started = std::chrono::steady_clock::now();
  const auto pass = extract_frames_in_one_pass(
      dir.path() / "source.mp4", frames, 160, cancel,
      [&](size_t k) {
        ready.push_back(k);
        // The tool is still running when the frames it wrote are announced.
        if (k == 1) {
          // The wait lets the tool reach its hang before the cancel, and the deadline keeps the
          // test from blocking forever if it never does.
          const auto until = std::chrono::steady_clock::now() + 10s;
          while (!tool.hung() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(10ms);
          }
          EXPECT_TRUE(tool.hung_process_alive());
          cancel = true;
        }
      },
      15s);
  // Less than 10 s is well under the 15 s limit, so it was the cancel that ended the pass and not
  // the stall limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_TRUE(pass.cancelled);
  EXPECT_EQ(ready, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(pass.placed, (std::vector<bool>{true, true, false, false}));
  EXPECT_FALSE(tool.hung_process_alive()) << "the tool was killed";
  EXPECT_EQ(clip_fixtures::read_file(frames[1].output), "pass 1\n");
  EXPECT_EQ(entries_of(dir.path() / "strip"),
            (std::vector<std::string>{"thumb_0000.jpg", "thumb_0001.jpg"}));
}

TEST(ThumbnailPass, AToolThatStallsIsKilledAfterTheLimit) {
  testing_support::TempDir dir;
  const FakeFrameTool tool(dir.path(), -1, 1);
  clip_fixtures::write_file(dir.path() / "source.mp4", "stand-in");
  const auto frames = frames_at(dir.path(), {0, 1, 2});
  std::atomic<bool> cancel{false};
  const auto pass = extract_frames_in_one_pass(
      dir.path() / "source.mp4", frames, 160, cancel, [](size_t) {}, 300ms);
  // Running into the limit is not reported as a cancel, and the frame written before the stall is
  // kept.
  EXPECT_FALSE(pass.cancelled);
  EXPECT_EQ(pass.placed, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(pass.announced, 1u);
  EXPECT_FALSE(tool.hung_process_alive());
}

// Before its first frame the tool opens every input: that frame has the limit once per frame.
TEST(ThumbnailPass, TheFirstFrameMayTakeTheLimitOncePerFrame) {
  testing_support::TempDir dir;
  const FakeFrameTool tool(dir.path(), -1, -1, 3);
  clip_fixtures::write_file(dir.path() / "source.mp4", "stand-in");
  const auto frames = frames_at(dir.path(), {0, 1, 2});
  std::atomic<bool> cancel{false};
  // Three frames at 2 s each allow 6 s for the first one to appear.
  const auto pass = extract_frames_in_one_pass(
      dir.path() / "source.mp4", frames, 160, cancel, [](size_t) {}, 2s);
  EXPECT_EQ(pass.placed, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(pass.announced, 3u);
}

TEST(ThumbnailPass, OnlyItsOwnWorkDirectoriesMatchTheLeftoverPattern) {
  for (const char* name : {"thumb-pass.12-0.part", "thumb-pass.4242-17.part"}) {
    EXPECT_TRUE(video::thumbnails::is_pass_work_dir(name)) << name;
  }
  // Nearly every name here misses one part of the pattern: a number, a digit, or the ending. The
  // window directory name must not match either, or it would be taken for a leftover.
  for (const char* name : {"thumb-pass.part", "thumb-pass.12.part", "thumb-pass.x-1.part",
                           "thumb-pass.12-0", "local-0-1", "thumb-pass.12-.part"}) {
    EXPECT_FALSE(video::thumbnails::is_pass_work_dir(name)) << name;
  }
}

}  // namespace
