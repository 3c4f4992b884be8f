/*
 * Builds a small clip directory, hands render_and_replace a finished video from a work directory
 * beside it, and compares what the clip directory holds afterwards. The old video and poster are
 * plain text, so their bytes show whether a file was replaced, kept or put back. One test follows
 * the success path, with and without a new poster; the other two make the record, an extra file or
 * the video itself fail and expect the old files and no leftovers.
 */
#include "video/saved_edits/replace.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fake_app.hpp"
#include "video/clip_fixtures.hpp"
#include "video/library/clip_metadata.hpp"
#include "video/saved_edits/clip_edit_media.hpp"

namespace {

namespace fs = std::filesystem;
using clip_fixtures::read_file;
using clip_fixtures::write_file;

// Sorted because a directory iterator gives its entries in no fixed order.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct SavedClip {
  // Declared first because clip_dir and work are initialised from it. The work directory lies
  // beside the clip directory, so its files do not show up in entries(clip_dir).
  testing_support::TempDir dir;
  fs::path clip_dir = dir.path() / "clip-1";
  fs::path work = dir.path() / "clip-1-edit.tmp";
  fs::path new_video;
  SavedClip() {
    write_file(clip_dir / "clip.mp4", "the old video");
    write_file(clip_dir / "thumbnail.jpg", "the old poster");
    write_file(clip_dir / "meta.json", clip_fixtures::meta_text("clip-1"));
    fs::create_directories(work);
    new_video = clip_edit_media::make_clip_video(work, "final.mp4", {3, "640x360", true});
  }
};

const std::vector<std::string> kClipFiles{"clip.mp4", "meta.json", "thumbnail.jpg"};

TEST(RenderAndReplace, PutsVideoAndPosterInPlaceThenWritesTheRecord) {
  SavedClip c;
  auto done = video::clip::render_and_replace(
      c.clip_dir, c.work, c.new_video, 1.0,
      [](video::clip::ClipMetadata& meta) { meta.duration_sec = 3.0; });
  ASSERT_TRUE(done.ok()) << done.error().message;
  EXPECT_EQ(read_file(c.clip_dir / "clip.mp4"), read_file(c.new_video));
  EXPECT_EQ(render_media::stream_value(c.clip_dir / "thumbnail.jpg", "v:0", "width"), "480");
  auto meta = video::clip::parse_clip_metadata(read_file(c.clip_dir / "meta.json"));
  ASSERT_TRUE(meta.ok());
  EXPECT_EQ(meta->duration_sec, 3.0);
  EXPECT_EQ(entries(c.clip_dir), kClipFiles);

  // Without a poster time the poster stays.
  write_file(c.clip_dir / "thumbnail.jpg", "kept poster");
  // This takes new_video a second time, so the first call must have left it in the work directory.
  done = video::clip::render_and_replace(c.clip_dir, c.work, c.new_video, std::nullopt,
                                         [](video::clip::ClipMetadata&) {});
  ASSERT_TRUE(done.ok()) << done.error().message;
  EXPECT_EQ(read_file(c.clip_dir / "thumbnail.jpg"), "kept poster");
}

TEST(RenderAndReplace, ARecordThatCannotBeWrittenPutsTheOldFilesBack) {
  SavedClip c;
  const auto voice = c.work / "voice_asset.m4a";
  write_file(voice, "new voice");
  write_file(c.clip_dir / "voice-main-pause.m4a", "old voice");
  // meta.json that is a directory cannot be read or replaced.
  fs::remove(c.clip_dir / "meta.json");
  // The entry inside keeps the directory from being empty, so neither a plain remove nor a rename
  // can put a file in its place.
  fs::create_directories(c.clip_dir / "meta.json" / "inside");
  // One extra file overwrites an existing voice file and the other has a new name, so going back
  // means restoring the first and removing the second.
  auto done = video::clip::render_and_replace(
      c.clip_dir, c.work, c.new_video, 1.0, [](video::clip::ClipMetadata&) {},
      {{voice, "voice-main-pause.m4a", "Could not save the voice recording"},
       {voice, "voice-new.m4a", "Could not save the voice recording"}});
  ASSERT_FALSE(done.ok());
  // rfind with position 0 can only match at the start, which makes this a prefix check that leaves
  // the detail after the colon open.
  EXPECT_EQ(done.error().message.rfind("Could not find this clip: ", 0), 0u)
      << done.error().message;
  EXPECT_EQ(read_file(c.clip_dir / "clip.mp4"), "the old video");
  EXPECT_EQ(read_file(c.clip_dir / "thumbnail.jpg"), "the old poster");
  EXPECT_EQ(read_file(c.clip_dir / "voice-main-pause.m4a"), "old voice");
  EXPECT_EQ(entries(c.clip_dir), (std::vector<std::string>{"clip.mp4", "meta.json", "thumbnail.jpg",
                                                           "voice-main-pause.m4a"}));
}

TEST(RenderAndReplace, AFileThatCannotBePlacedChangesNothing) {
  SavedClip c;
  const std::string before = read_file(c.clip_dir / "meta.json");
  // The change would set the duration to 1 s, so unchanged bytes in meta.json show that the record
  // was not written.
  auto done = video::clip::render_and_replace(
      c.clip_dir, c.work, c.new_video, std::nullopt,
      [](video::clip::ClipMetadata& meta) { meta.duration_sec = 1; },
      {{c.work / "missing.m4a", "voice-x.m4a", "Could not save the voice recording"}});
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().message.rfind("Could not save the voice recording: ", 0), 0u)
      << done.error().message;
  EXPECT_EQ(read_file(c.clip_dir / "clip.mp4"), "the old video");
  EXPECT_EQ(read_file(c.clip_dir / "meta.json"), before);
  EXPECT_EQ(entries(c.clip_dir), kClipFiles);

  auto missing = video::clip::render_and_replace(c.clip_dir, c.work, c.work / "gone.mp4",
                                                 std::nullopt, [](video::clip::ClipMetadata&) {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message.rfind("Could not finalize the clip: ", 0), 0u);
  EXPECT_EQ(entries(c.clip_dir), kClipFiles);
}

}  // namespace
