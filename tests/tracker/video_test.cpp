// Decoded frames as the tracker reads them, against ffmpeg's own conversion of the same frame.
#include "tracker/video.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/files.hpp"
#include "support/run_program.hpp"

namespace {

using testing_support::ffmpeg;

// The frames of a planar 4:2:0 clip, which the reader interleaves itself, hold the bytes of
// ffmpeg's 4:2:0 bi-planar conversion, also where the chroma planes round up.
TEST(VideoFrames, HoldTheBytesOfFfmpegsOwnConversion) {
  struct Case {
    const char* name;
    const char* size;
    const char* pixelFormat;
  };
  // At 322x181 each chroma plane has 181 / 2 rounded up, so 91 rows; a reader that rounds down
  // would lose the last one.
  const Case cases[] = {
      {"planar", "320x180", "yuv420p"},
      {"planar, odd size", "322x181", "yuv420p"},
  };
  // The process id keeps test runs at the same time out of each other's files.
  auto dir = std::filesystem::temp_directory_path() /
             ("quorvane-video-frames-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    std::string clip = (dir / "clip.avi").string(), raw = (dir / "frame.nv12").string();
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", std::string("testsrc2=s=") + c.size + ":r=10:d=1",
                        "-c:v", "rawvideo", "-pix_fmt", c.pixelFormat, clip}))
        << c.name;
    ASSERT_TRUE(ffmpeg({"-i", clip, "-frames:v", "1", "-pix_fmt", "nv12", "-f", "rawvideo", raw}))
        << c.name;
    OpenResult opened = openVideo(clip);
    ASSERT_TRUE(opened.video) << c.name << ": " << opened.error;
    auto reader = FrameReader::make(*opened.video, 0, 0);
    ASSERT_TRUE(reader) << c.name;
    FramePtr f = reader->next();
    ASSERT_TRUE(f) << c.name;
    std::string expected = testing_support::read_file(raw);
    // One interleaved chroma row holds a U and a V byte for each pair of pixels, so cw counts
    // bytes: 322 for the odd clip, over 91 rows.
    const int cw = (f->width + 1) / 2 * 2, ch = (f->height + 1) / 2;
    ASSERT_EQ(expected.size(), static_cast<size_t>(f->width * f->height + cw * ch)) << c.name;
    // Mismatches are counted and checked once, so a broken plane gives one failure rather than
    // thousands.
    int wrong = 0;
    // The frame is indexed by its own stride, which may exceed the width, while the raw file's
    // rows follow each other without padding.
    for (int r = 0; r < f->height; ++r)
      for (int k = 0; k < f->width; ++k)
        wrong += f->y[static_cast<size_t>(r) * f->yStride + k] !=
                 static_cast<uint8_t>(expected[static_cast<size_t>(r) * f->width + k]);
    // In the raw file the chroma rows start right after the luma, at byte 322 * 181 = 58282 for
    // the odd clip.
    const size_t chroma = static_cast<size_t>(f->width) * f->height;
    for (int r = 0; r < ch; ++r)
      for (int k = 0; k < cw; ++k)
        wrong += f->c[static_cast<size_t>(r) * f->cStride + k] !=
                 static_cast<uint8_t>(expected[chroma + static_cast<size_t>(r) * cw + k]);
    EXPECT_EQ(wrong, 0) << c.name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
