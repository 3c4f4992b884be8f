/*
 * Exercises what happens around a run of the program: setup, the exit event, and claiming the data
 * directory, which also clears what earlier runs left behind. The cleaning tests plant files on
 * disk, claim the directory, and then look at which paths still exist. Names that should go are
 * set beside near misses that must stay, so a pattern that grows too wide fails as surely as one
 * that is too narrow. The claim lasts as long as the returned object, and its lifetime decides
 * whether a later claim may clean.
 */
#include "composition/startup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "auth/keychain_service.hpp"
#include "support/fake_app.hpp"
#include "video/library/unfinished_work.hpp"

namespace {

namespace fs = std::filesystem;

TEST(Startup, SetsKeychainNameOnce) {
  testing_support::TestShell shell;
  composition::setup_app(shell.app, {});
  EXPECT_EQ(auth::session::keychain_service(), "com.quorvane.studio.auth");
  // A second start and a second name change nothing.
  composition::setup_app(shell.app, {});
  // The first name wins for the whole process, so even a direct call with another name leaves it
  // as it was.
  auth::session::init_keychain_service("other");
  EXPECT_EQ(auth::session::keychain_service(), "com.quorvane.studio.auth");
}

TEST(Startup, UnresolvedDataDirectoryIsIgnored) {
  testing_support::FakeApp app{""};
  composition::setup_app(app, {});
  EXPECT_EQ(auth::session::keychain_service(), "com.quorvane.studio.auth");
}

TEST(Startup, OnlyTheExitEventDrainsTheTrackerHub) {
  tracking::TrackerHub hub;
  for (auto event : {composition::RunEvent::Ready, composition::RunEvent::ExitRequested,
                     composition::RunEvent::Other}) {
    composition::handle_run_event(event, hub);
  }
  // The generation serves as a count of drains: still 0 after the three other events, then 1 after
  // Exit.
  EXPECT_EQ(hub.generation(), 0u);
  composition::handle_run_event(composition::RunEvent::Exit, hub);
  EXPECT_EQ(hub.generation(), 1u);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Makes the missing parent folders, so a test can name a deep path directly. The default text is
// enough where only the file's existence is checked.
void write(const fs::path& file, const std::string& text = "x") {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// What unfinished work of an earlier run leaves, and names that only look like it.
struct Leftovers {
  // Must stay the first member: the paths below are initialized from it in declaration order, and
  // the tests set this one alone.
  fs::path data;
  fs::path clips = data / "Library" / "Clips";
  fs::path clip = clips / "7f3c2a10-1b2c-4d5e-8f90-a1b2c3d4e5f6";
  fs::path frames = data / "thumbnail-cache" / "key1";

  // Place counts as much as name: meta.json.0123abcd.tmp is a leftover inside a clip's folder,
  // while the same name directly in the clips root or in another folder is listed in kept().
  std::vector<fs::path> removable() const {
    return {clips / "0a1b2c3d-0000-4000-8000-00000000abcd.tmp",
            clips / "0a1b2c3d-0000-4000-8000-00000000abcd-drawing.tmp",
            clips / "0a1b2c3d-0000-4000-8000-00000000abcd-extend.tmp",
            clips / "0a1b2c3d-0000-4000-8000-00000000abcd-delete-pause.tmp",
            clip / "clip.mp4.previous",
            clip / "thumbnail.jpg.previous",
            clip / "meta.json.previous",
            clip / "edit.pending.tmp",
            clip / "meta.json.0123abcd.tmp",
            clip / "meta.json.tmp",
            clip / "clip.mp4.tmp",
            clip / "thumbnail.jpg.tmp",
            clips / "0a1b2c3d-0000-4000-8000-00000000abcd-narration.tmp",
            clips / "0a1b2c3d-0000-4000-8000-00000000abcd-narration-delete.tmp",
            clips / "0a1b2c3d-0000-4000-8000-00000000abcd-voice.tmp",
            data / "library.json.tmp",
            data / "profile.json.tmp",
            data / "Profile" / "avatar.quorvane-avatar-tmp",
            data / "Athletes" / "athletes.json.tmp",
            data / "Athletes" / "photos" / "a1.quorvane-athlete-tmp",
            data / "Athletes" / "club-logos" / "a1.quorvane-athlete-tmp",
            frames / "thumb_3.jpg.4242-7.part.jpg",
            frames / "local-0-10" / "thumb_1.jpg.99-0.part.jpg",
            frames / "thumb-pass.4242-3.part" / "thumb_0000.jpg",
            frames / "local-0-10" / "thumb-pass.99-1.part" / "thumb_0002.jpg.tmp",
            data / "last-source-video.json.tmp",
            data / "playback-proxy-cache" / "abc" / "proxy.mp4",
            data / "playback-proxy-cache" / "0123-v2.mp4",
            data / "scrubbing-copy-cache" / "match-10-1-5-scrub1.mp4.tmp",
            data / "scrubbing-copy-cache" / "match-10-1-5-scrub2.pieces" / "piece00000.mp4",
            data / "overlay-uploads" / "0123456789abcdef0123456789abcdef" / "3.png",
            data / "overlay-uploads" / "0123456789abcdef0123456789abcdef" / "4.1.part"};
  }
  // Near misses, each off by one detail: 0123ABCD has capitals, 0123abc has seven digits instead
  // of eight, x-7 has a letter where the removable names have a number, and my-clip.tmp has no id
  // before its ending. For folders a file inside is listed, so the check also fails if only their
  // content is lost.
  std::vector<fs::path> kept() const {
    return {clip / "meta.json", clip / "clip.mp4", clip / "notes.tmp",
            clip / "meta.json.0123ABCD.tmp", clip / "meta.json.0123abc.tmp",
            clips / "my-clip.tmp" / "meta.json",
            clips / "0a1b2c3d-0000-4000-8000-00000000abcd-drafts.tmp" / "meta.json",
            clip / "voice-main-pause.m4a",
            clips / "0A1B2C3D-0000-4000-8000-00000000ABCD.tmp" / "meta.json",
            clips / "0a1b2c3d-0000-4000-8000-00000000abcd-extend-drawing.tmp" / "meta.json",
            clips / "my-clip-drawing.tmp" / "meta.json", clips / "meta.json.0123abcd.tmp",
            data / "library.json", data / "last-source-video.json", data / "other.json.tmp",
            data / "Profile" / "avatar.png", data / "Athletes" / "photos" / "a1.png",
            frames / "thumb_3.jpg", frames / "thumb_3.jpg.x-7.part.jpg",
            frames / "thumb-pass.x-7.part" / "thumb_0000.jpg",
            data / "elsewhere" / "meta.json.0123abcd.tmp",
            data / "overlay-uploads" / "0123456789ABCDEF0123456789ABCDEF" / "3.png",
            data / "overlay-uploads" / "notes" / "3.png",
            // Scrubbing copies are kept from run to run.
            data / "scrubbing-copy-cache" / "match-10-1-5-scrub1.mp4"};
  }
  void make() const {
    for (const auto& file : removable()) {
      // Entries ending in .tmp directly under the clips root stand for whole working folders, so
      // they are made as folders with a file inside; removing them has to be recursive. The other
      // entries are plain files.
      if (file.extension() == ".tmp" && file.parent_path() == clips) {
        write(file / "clip.mp4");
      } else {
        write(file);
      }
    }
    for (const auto& file : kept()) write(file);
    // A link in the clips root is never followed, even to a folder of leftovers.
    fs::create_directory_symlink(data / "elsewhere", clips / "linked");
    // The link's own name has the form of a leftover, with eight hex digits, and sits where a
    // regular file of that name would be removed. Only its being a link keeps it.
    fs::create_symlink(data / "elsewhere" / "meta.json.0123abcd.tmp",
                       clip / "meta.json.aaaaaaaa.tmp");
  }
};

TEST(ClaimDataDirectory, RemovesOnlyWhatUnfinishedWorkLeft) {
  testing_support::TestShell shell;
  const Leftovers l{*shell.app.app_data_dir()};
  l.make();
  {
    // Cleaning is part of the claim and finished when it returns, so the checks need no wait.
    auto lock = composition::claim_data_directory(shell.app);
    ASSERT_TRUE(lock);
  }
  for (const auto& file : l.removable()) EXPECT_FALSE(fs::exists(file)) << file;
  for (const auto& file : l.kept()) EXPECT_TRUE(fs::exists(file)) << file;
  // is_symlink looks at the link itself, whereas exists would follow it to the target.
  EXPECT_TRUE(fs::is_symlink(l.clip / "meta.json.aaaaaaaa.tmp"));
  EXPECT_TRUE(fs::exists(l.data / "elsewhere" / "meta.json.0123abcd.tmp"));
}

TEST(ClaimDataDirectory, NothingIsRemovedWhileAnotherRunUsesTheDirectory) {
  testing_support::TestShell shell;
  const Leftovers l{*shell.app.app_data_dir()};
  // Claimed before the leftovers are made, as this first claim is alone and would remove them
  // itself.
  auto running = composition::claim_data_directory(shell.app);  // the program already running
  ASSERT_TRUE(running);
  l.make();
  auto second = composition::claim_data_directory(shell.app);
  // A second claim still succeeds; it merely skips the cleaning. A claim in hand is therefore no
  // proof that this run is the only one.
  ASSERT_TRUE(second);
  for (const auto& file : l.removable()) EXPECT_TRUE(fs::exists(file)) << file;
  // Once both have ended, the next start is alone and removes them.
  running.reset();
  // The second claim counts as a user of the directory too, so releasing only the first would
  // leave the next one not alone.
  second.reset();
  auto next = composition::claim_data_directory(shell.app);
  ASSERT_TRUE(next);
  for (const auto& file : l.removable()) EXPECT_FALSE(fs::exists(file)) << file;
}

}  // namespace

namespace {

// A file is removed only if a note names it, its name carries the same tag as the note and has the
// export form, and it is not a link. Each file that stays breaks one of these conditions.
TEST(ClaimDataDirectory, RemovesTheTemporaryFileOfAKilledExportOnly) {
  testing_support::TestShell shell;
  const auto data = *shell.app.app_data_dir();
  const auto out = shell.dir.path() / "exports";
  // The tag 0123abcd stands both in this name and in the name of the note written below, which
  // ties the two together.
  const auto killed = out / "Goal.mp4.0123abcd.quorvane-export-tmp";
  write(killed, "half a copy");
  // A note the export wrote before it was killed, and notes that name what no export of
  // theirs made: another tag, another form, a link.
  write(data / "export-work" / "0123abcd.path", killed.string());
  write(out / "Goal.mp4.99999999.quorvane-export-tmp", "tag differs");
  write(data / "export-work" / "aaaaaaaa.path",
        (out / "Goal.mp4.99999999.quorvane-export-tmp").string());
  write(out / "Goal.mp4", "the user's file");
  write(data / "export-work" / "bbbbbbbb.path", (out / "Goal.mp4").string());
  // Form and tag both match the note cccccccc here, so the link is the only reason to leave it.
  // Following it would reach the user's Goal.mp4.
  fs::create_symlink(out / "Goal.mp4", out / "x.cccccccc.quorvane-export-tmp");
  write(data / "export-work" / "cccccccc.path", (out / "x.cccccccc.quorvane-export-tmp").string());
  {
    // The note exists only while this object lives. Once the block ends, no note names Run.mp4's
    // temporary file, so the claim leaves that file alone despite its matching form.
    video::clip::ExportNote running(data, "dddddddd", out / "Run.mp4.dddddddd.quorvane-export-tmp");
    write(out / "Run.mp4.dddddddd.quorvane-export-tmp", "in progress");
  }  // an export that ended removed its note

  auto lock = composition::claim_data_directory(shell.app);
  ASSERT_TRUE(lock);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(out / "Goal.mp4.99999999.quorvane-export-tmp"));
  EXPECT_TRUE(fs::exists(out / "Goal.mp4"));
  EXPECT_TRUE(fs::is_symlink(out / "x.cccccccc.quorvane-export-tmp"));
  EXPECT_TRUE(fs::exists(out / "Run.mp4.dddddddd.quorvane-export-tmp"));
  // Notes are used up by the claim whether or not they led to a removal, so a refused one is not
  // looked at again at the next start.
  EXPECT_TRUE(fs::is_empty(data / "export-work"));
}

}  // namespace
