/*
 * These tests run the clip library's listing, reading, editing, deleting, thumbnail and selection
 * functions against real directories below a temporary one. A typical test builds a Library,
 * writes clip directories with the fixtures, calls a function through the fake app and then checks
 * both the returned value and what is left on disk. Failures are compared as message text, so the
 * wording and the Linux error numbers in it are part of what is pinned. The listing tests lay down
 * the order and the skipping rules, and the id and link tests place records outside the clips root
 * to show that they stay as they were.
 */
#include "video/library/clip_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/fake_app.hpp"
#include "video/clip_fixtures.hpp"
#include "video/library/storage.hpp"

namespace {

namespace fs = std::filesystem;
using clip_fixtures::meta_text;
using clip_fixtures::read_file;
using clip_fixtures::write_clip;
using clip_fixtures::write_file;
using nlohmann::ordered_json;
using testing_support::FakeApp;
using testing_support::TempDir;

// Members are initialised in the order they are declared, so dir has to stay first: app and root
// both build their paths from it. root is only a computed path here; a test that needs the
// directory creates it or calls something that does.
struct Library {
  TempDir dir;
  FakeApp app{dir.path() / "data"};
  fs::path root = dir.path() / "data" / "Library" / "Clips";
};

// Keeps the order of the records, so one comparison checks both which clips were listed and how
// they were sorted.
std::vector<std::string> ids_of(const std::vector<video::clip::ClipRecord>& records) {
  std::vector<std::string> ids;
  for (const auto& r : records) ids.push_back(r.id);
  return ids;
}

TEST(ClipsRoot, CreatedUnderTheDataDirectoryOrClearFailure) {
  Library lib;
  auto root = video::paths::clips_root(lib.app);
  ASSERT_TRUE(root);
  EXPECT_EQ(*root, lib.root);
  EXPECT_TRUE(fs::is_directory(lib.root));

  // An empty data path makes the fake app fail to name a directory, and that error has to come
  // through unchanged.
  FakeApp no_home{""};
  EXPECT_EQ(video::paths::clips_root(no_home).error().message,
            "Could not resolve application data directory: no home directory");

  // A plain file named Library makes it impossible to create Library/Clips below it. The system
  // answers ENOTDIR, which is number 20 on Linux, and the message has to name the full path that
  // was wanted.
  write_file(lib.dir.path() / "blocked" / "Library", "a file where the directory belongs");
  FakeApp blocked{lib.dir.path() / "blocked"};
  const auto message = video::paths::clips_root(blocked).error().message;
  EXPECT_TRUE(message.starts_with("Could not create the Library directory " +
                                  (lib.dir.path() / "blocked" / "Library" / "Clips").string() +
                                  ": "))
      << message;
  EXPECT_TRUE(message.ends_with("(os error 20)")) << message;
}

TEST(ClipTmpDir, CreatesReusesAndRefuses) {
  Library lib;
  // The function adds ".tmp" to the name it is given, so "abc-drawing" becomes abc-drawing.tmp
  // directly below the clips root.
  auto dir = video::paths::clip_tmp_dir(lib.app, "abc-drawing");
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, lib.root / "abc-drawing.tmp");
  write_file(*dir / "keep.txt", "x");
  // A second call for the same name has to succeed and hand back the directory with its contents;
  // keep.txt would be lost if the call started by emptying it.
  ASSERT_TRUE(video::paths::clip_tmp_dir(lib.app, "abc-drawing"));
  EXPECT_EQ(read_file(*dir / "keep.txt"), "x");

  write_file(lib.root / "file.tmp", "a plain file");
  EXPECT_TRUE(video::paths::clip_tmp_dir(lib.app, "file")
                  .error()
                  .message.starts_with("Could not create a working directory " +
                                       (lib.root / "file.tmp").string() + ": "));
  // Names that are absolute or hold a separator are refused. Joined without a check, "../escape"
  // would become Library/escape.tmp beside the clips root, which is the path looked for after the
  // loop.
  for (const char* name : {"../escape", "a/b", "/abs"}) {
    EXPECT_FALSE(video::paths::clip_tmp_dir(lib.app, name)) << name;
  }
  EXPECT_FALSE(fs::exists(lib.root.parent_path() / "escape.tmp"));
}

TEST(ListClips, FixtureLibrary) {
  Library lib;
  fs::create_directories(lib.root);
  write_clip(lib.root, "old", meta_text("old", {{"createdAt", "2026-01-01T00:00:00.000Z"}}));
  write_clip(lib.root, "newer", meta_text("newer", {{"createdAt", "2026-01-02T00:00:00.000Z"}}));
  // The sort key is updatedAt where the record has one and createdAt otherwise, newest first. This
  // clip is the oldest of the first three by creation, 2025-06, but its update in 2026-02 puts it
  // at the top.
  write_clip(lib.root, "edited",
             meta_text("edited", {{"createdAt", "2025-06-01T00:00:00.000Z"},
                                  {"updatedAt", "2026-02-01T00:00:00.000Z"}}));
  // The record is valid, so only the ".tmp" ending of the directory keeps this one out of the
  // list.
  write_clip(lib.root, "work.tmp", meta_text("work"));
  // The ending is compared with case, so ".TMP" is an ordinary clip directory and is listed.
  write_clip(lib.root, "upper.TMP",
             meta_text("upper", {{"createdAt", "2000-01-01T00:00:00.000Z"}}));
  // A record with deletedAt set is left out of the list although its directory is still there.
  write_clip(lib.root, "gone", meta_text("gone", {{"deletedAt", "2026-01-05T00:00:00.000Z"}}));
  // A record that does not parse costs only its own clip; the listing as a whole still succeeds.
  write_clip(lib.root, "broken", "{ not json");
  // find returns the position of the opening quote of "x", so one further is the x itself, which
  // is swapped for 0xFF, a byte that never occurs in UTF-8. The text is built twice because the
  // string being changed is a temporary that cannot be searched by name.
  write_clip(lib.root, "not-utf8",
             meta_text("not-utf8", {{"name", "x"}})
                 .replace(meta_text("not-utf8", {{"name", "x"}}).find("\"x\"") + 1, 1, "\xFF"));
  fs::create_directories(lib.root / "empty");
  write_file(lib.root / "stray.json", meta_text("stray"));
  // The directory name and the stored id differ on purpose: the listing reports the id from the
  // record but builds the paths from the directory. The 1999 date sorts it last, which the use of
  // back() below depends on.
  write_clip(lib.root, "other-dir",
             meta_text("stored-id", {{"createdAt", "1999-01-01T00:00:00.000Z"}}));

  auto records = video::clip::list_clips(lib.app);
  ASSERT_TRUE(records) << records.error().message;
  EXPECT_EQ(ids_of(*records),
            (std::vector<std::string>{"edited", "newer", "old", "upper", "stored-id"}));
  const auto& moved = records->back();
  EXPECT_EQ(moved.file_path, (lib.root / "other-dir" / "clip.mp4").string());
  EXPECT_EQ(moved.thumbnail_path, (lib.root / "other-dir" / "thumbnail.jpg").string());
}

TEST(ListClips, EqualKeysKeepTheListingOrder) {
  Library lib;
  // No dates are given, so the six records share the fixture's values and their sort keys tie.
  for (const char* id : {"a", "b", "c", "d", "e", "f"}) write_clip(lib.root, id, meta_text(id));
  // The listing order is the file system's; the stable sort must keep it for ties.
  std::vector<std::string> listing;
  for (const auto& entry : fs::directory_iterator(lib.root)) {
    listing.push_back(entry.path().filename().string());
  }
  auto records = video::clip::list_clips(lib.app);
  ASSERT_TRUE(records);
  EXPECT_EQ(ids_of(*records), listing);
}

// Keys are compared as text, largest first, and are not read as dates. "2026-01-01" is a prefix of
// the longer key and therefore smaller, and the byte 0xC3 of "high" is greater than the digit 2,
// 0x32, that starts the others. A signed character comparison would put "high" last.
TEST(ListClips, KeysCompareAsBytes) {
  Library lib;
  write_clip(lib.root, "short", meta_text("short", {{"createdAt", "2026-01-01"}}));
  write_clip(lib.root, "long", meta_text("long", {{"createdAt", "2026-01-01T00:00:00.000Z"}}));
  write_clip(lib.root, "high", meta_text("high", {{"createdAt", "\xC3\xA9"}}));
  auto records = video::clip::list_clips(lib.app);
  ASSERT_TRUE(records);
  EXPECT_EQ(ids_of(*records), (std::vector<std::string>{"high", "long", "short"}));
}

TEST(ListClips, EmptyOrMissingRootListsNothing) {
  Library lib;
  // The first call finds no clips root and creates it, so the second call below covers a root that
  // exists and is empty.
  auto missing = video::clip::list_clips(lib.app);
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());
  EXPECT_TRUE(fs::is_directory(lib.root));
  auto empty = video::clip::list_clips(lib.app);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(ReadClipRecord, DefaultsFromTheRecord) {
  Library lib;
  // A stored zero is a real value and must not be mistaken for an absent one: clip c reads back
  // 0.0, while d, written without an override, reads 3.0.
  write_clip(lib.root, "c", meta_text("c", {{"freezeDurationSec", 0.0}}));
  auto record = video::clip::read_clip_record(lib.root / "c");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->freeze_duration_sec, 0.0);
  write_clip(lib.root, "d", meta_text("d"));
  EXPECT_EQ(video::clip::read_clip_record(lib.root / "d")->freeze_duration_sec, 3.0);
  EXPECT_FALSE(video::clip::read_clip_record(lib.root / "missing"));
}

TEST(DeleteClips, OneClipAndAll) {
  Library lib;
  write_clip(lib.root, "a", meta_text("a"));
  write_file(lib.root / "a" / "clip.mp4", "video");
  write_clip(lib.root, "a.tmp", meta_text("a"));
  ASSERT_TRUE(video::clip::delete_clip(lib.app, "a"));
  EXPECT_FALSE(fs::exists(lib.root / "a"));
  EXPECT_TRUE(fs::exists(lib.root / "a.tmp"));  // a render's work directory is not the clip's
  // Deleting is repeatable: an id whose directory is already gone, or never existed, counts as
  // success.
  EXPECT_TRUE(video::clip::delete_clip(lib.app, "a"));
  EXPECT_TRUE(video::clip::delete_clip(lib.app, "never-there"));

  write_clip(lib.root, "b", meta_text("b"));
  write_file(lib.root / "notes.txt", "plain files stay");
  // Unlike the deletion of one clip, this removes the work directories ending in ".tmp" as well,
  // but it leaves plain files in the root alone.
  ASSERT_TRUE(video::clip::delete_all_clips(lib.app));
  EXPECT_FALSE(fs::exists(lib.root / "b"));
  EXPECT_FALSE(fs::exists(lib.root / "a.tmp"));
  EXPECT_EQ(read_file(lib.root / "notes.txt"), "plain files stay");
}

TEST(DeleteClips, FailureIsReported) {
  // Root is not held back by permission bits, so the deletions below would succeed and the test
  // would fail for the wrong reason.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  Library lib;
  write_clip(lib.root, "locked", meta_text("locked"));
  // Read and execute still let the directory be listed and entered, but without write permission
  // the record inside cannot be removed.
  fs::permissions(lib.root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const auto one = video::clip::delete_clip(lib.app, "locked");
  ASSERT_FALSE(one);
  EXPECT_TRUE(one.error().message.starts_with("Could not delete this clip: "));
  const auto all = video::clip::delete_all_clips(lib.app);
  ASSERT_FALSE(all);
  EXPECT_TRUE(all.error().message.starts_with("Could not delete a clip: "));
  // Write permission has to come back, or the temporary directory could not be cleared away
  // afterwards.
  fs::permissions(lib.root / "locked", fs::perms::owner_all);
}

TEST(ClipEdits, ChangeOnlyTheirKey) {
  Library lib;
  write_clip(lib.root, "c",
             meta_text("c", {{"athleteIds", {"a1"}},
                             {"drawingDataRef", "ref"},
                             {"unknown", 1},
                             {"locationType", "recent"},
                             {"locationId", "p"}}));
  // Reads the file anew each time, so every check sees what is on disk. It also returns a fresh
  // object, so a null that operator[] adds for an absent key never reaches the key count further
  // down.
  const auto meta = [&] { return ordered_json::parse(read_file(lib.root / "c" / "meta.json")); };

  // A name of two blanks is stored as given: it is neither trimmed nor refused. The whole record
  // is written again, though, so the unknown key disappears and the location type "recent" becomes
  // "workspace".
  ASSERT_TRUE(video::clip::rename_clip_metadata(lib.app, "c", "  "));
  EXPECT_EQ(meta()["name"], "  ");
  EXPECT_EQ(meta()["locationType"], "workspace");
  EXPECT_EQ(meta()["locationId"], "p");
  EXPECT_EQ(meta()["drawingDataRef"], "ref");
  EXPECT_TRUE(meta()["updatedAt"].is_null());
  EXPECT_FALSE(meta().contains("unknown"));
  EXPECT_EQ(meta().size(), 24u);

  // Passing no id stores null and so clears the earlier "p"; the old id does not linger beside the
  // new type.
  ASSERT_TRUE(video::clip::move_clip_location(lib.app, "c", video::clip::ClipLocationType::MyFolder,
                                              std::nullopt));
  EXPECT_EQ(meta()["locationType"], "myFolder");
  EXPECT_TRUE(meta()["locationId"].is_null());

  // Adding an athlete who is already there succeeds without a second entry. Ids are compared with
  // case, so "A1" is a different athlete from "a1".
  ASSERT_TRUE(video::clip::add_clip_athlete(lib.app, "c", "a1"));
  ASSERT_TRUE(video::clip::add_clip_athlete(lib.app, "c", "A1"));
  EXPECT_EQ(meta()["athleteIds"], ordered_json({"a1", "A1"}));
  // Setting the list stores it exactly as given, repeats included; only adding looks for
  // duplicates.
  ASSERT_TRUE(video::clip::set_clip_athletes(lib.app, "c", {"x", "x"}));
  EXPECT_EQ(meta()["athleteIds"], ordered_json({"x", "x"}));
  ASSERT_TRUE(video::clip::set_clip_athletes(lib.app, "c", {}));
  EXPECT_EQ(meta()["athleteIds"], ordered_json::array());

  // Only the record is left in the directory: no temporary file remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(lib.root / "c"), fs::directory_iterator()), 1);
}

TEST(ClipEdits, FailuresLeaveTheRecordAlone) {
  Library lib;
  // Valid JSON with a number where a string belongs. Column 8 in the message expected below is the
  // position of the 1 itself.
  write_clip(lib.root, "bad", "{\"id\": 1}");
  // 0xE9 would have to start a sequence of three bytes in UTF-8, but a quote follows. This fails
  // while the text is read, so it gets the "Could not find" wording, whereas a parse failure gets
  // "Could not read".
  write_clip(lib.root, "latin1",
             meta_text("latin1", {{"name", "x"}})
                 .replace(meta_text("latin1", {{"name", "x"}}).find("\"x\"") + 1, 1, "\xE9"));
  const std::string before = read_file(lib.root / "bad" / "meta.json");
  EXPECT_EQ(video::clip::rename_clip_metadata(lib.app, "missing", "n").error().message,
            "Could not find this clip: No such file or directory (os error 2)");
  EXPECT_EQ(video::clip::rename_clip_metadata(lib.app, "bad", "n").error().message,
            "Could not read this clip's data: invalid type: integer `1`, expected a string at "
            "line 1 column 8");
  EXPECT_EQ(video::clip::rename_clip_metadata(lib.app, "latin1", "n").error().message,
            "Could not find this clip: stream did not contain valid UTF-8");
  EXPECT_EQ(read_file(lib.root / "bad" / "meta.json"), before);
}

// Every command that takes a clip id: ids that are not one plain component reach
// nothing outside the clips root (or the root itself).
TEST(ClipIds, NothingOutsideTheRootIsReadWrittenOrRemoved) {
  Library lib;
  const fs::path outside = lib.dir.path() / "outside";
  // One record for each place a bad id could reach by plain joining: "" and "." lead to the root,
  // ".." to its parent, "a/b" two levels down, and an absolute path replaces the root altogether.
  const std::vector<fs::path> targets = {lib.root / "meta.json",
                                         lib.root.parent_path() / "meta.json",
                                         lib.root / "a" / "b" / "meta.json", outside / "meta.json"};
  for (const auto& target : targets) write_file(target, meta_text("victim"));
  // The last id needs its explicit length of 3, because a string built from the literal alone
  // would stop at the zero byte and become "a".
  const std::vector<std::string> ids = {
      "", ".", "..", "a/b", outside.string(), "a\\b", std::string("a\0b", 3)};
  using video::clip::ClipLocationType;
  for (const auto& id : ids) {
    const std::string not_found =
        "Could not find this clip: No such file or directory (os error 2)";
    EXPECT_EQ(video::clip::rename_clip_metadata(lib.app, id, "n").error().message, not_found) << id;
    EXPECT_EQ(video::clip::move_clip_location(lib.app, id, ClipLocationType::PinFolder, "p")
                  .error()
                  .message,
              not_found)
        << id;
    EXPECT_EQ(video::clip::set_clip_athletes(lib.app, id, {"x"}).error().message, not_found) << id;
    EXPECT_EQ(video::clip::add_clip_athlete(lib.app, id, "x").error().message, not_found) << id;
    // Deletion treats such an id like a clip that is not there and reports success, so only the
    // check of the targets after the loop shows that nothing was removed.
    EXPECT_TRUE(video::clip::delete_clip(lib.app, id)) << id;
  }
  for (const auto& target : targets) EXPECT_EQ(read_file(target), meta_text("victim")) << target;
  EXPECT_TRUE(fs::is_directory(lib.root));
}

TEST(ClipIds, LinkedClipDirectoriesAreNoClips) {
  Library lib;
  const fs::path outside = lib.dir.path() / "outside";
  write_file(outside / "meta.json", meta_text("victim"));
  write_file(outside / "clip.mp4", std::string(500, 'v'));
  write_clip(lib.root, "real", meta_text("real"));
  fs::create_directory_symlink(outside, lib.root / "link");
  fs::create_directory_symlink(lib.root / "real", lib.root / "alias");  // inside the root

  auto records = video::clip::list_clips(lib.app);
  ASSERT_TRUE(records) << records.error().message;
  EXPECT_EQ(ids_of(*records), std::vector<std::string>{"real"});
  // The only video in this test is the 500 byte one outside, so a sum above zero would mean that
  // the link was followed.
  EXPECT_EQ(video::storage::clip_video_bytes(lib.root), 0u);

  // ELOOP, number 40 on Linux. It is expected for any linked clip directory, although neither link
  // here forms a loop.
  const std::string loop_detail = "Too many levels of symbolic links (os error 40)";
  for (const char* id : {"link", "alias"}) {
    const auto renamed = video::clip::rename_clip_metadata(lib.app, id, "n");
    ASSERT_FALSE(renamed) << id;
    EXPECT_EQ(renamed.error().message, "Could not find this clip: " + loop_detail) << id;
    const auto deleted = video::clip::delete_clip(lib.app, id);
    ASSERT_FALSE(deleted) << id;  // never a success that removed nothing
    EXPECT_EQ(deleted.error().message, "Could not delete this clip: " + loop_detail) << id;
    EXPECT_TRUE(fs::is_symlink(lib.root / id)) << id;
  }
  EXPECT_EQ(read_file(outside / "meta.json"), meta_text("victim"));
  EXPECT_EQ(read_file(lib.root / "real" / "meta.json"), meta_text("real"));
}

TEST(ListClips, NumbersTooSmallForADoubleReadAsZero) {
  Library lib;
  std::string text = meta_text("tiny", {{"sourceStartSec", 0.5}});
  // The number is put in as text because 1e-400 cannot be held in a double: the smallest positive
  // one is about 4.9e-324, so reading it gives zero. Such a record must still be listed.
  text.replace(text.find("0.5"), 3, "1e-400");
  write_clip(lib.root, "tiny", text);
  auto records = video::clip::list_clips(lib.app);
  ASSERT_TRUE(records) << records.error().message;
  ASSERT_EQ(ids_of(*records), std::vector<std::string>{"tiny"});
  EXPECT_EQ(records->front().source_start_sec, 0.0);
}

TEST(ListClips, EntriesThatCannotBeReadAreSkipped) {
  Library lib;
  write_clip(lib.root, "a", meta_text("a", {{"createdAt", "2026-01-02T00:00:00.000Z"}}));
  fs::create_directories(lib.root / "fifo");
  // Opening a named pipe for reading normally waits for a writer, and none ever comes here, so a
  // listing that simply opened every meta.json would hang.
  ASSERT_EQ(::mkfifo((lib.root / "fifo" / "meta.json").c_str(), 0644), 0);
  fs::create_directories(lib.root / "folder" / "meta.json");
  fs::create_directory_symlink(lib.root / "missing", lib.root / "dangling");
  // A link that points to itself; resolving it fails with an error instead of a plain "not found".
  fs::create_directory_symlink(lib.root / "loop", lib.root / "loop");
  write_clip(lib.root, "z", meta_text("z", {{"createdAt", "2026-01-01T00:00:00.000Z"}}));

  auto records = video::clip::list_clips(lib.app);
  ASSERT_TRUE(records) << records.error().message;
  EXPECT_EQ(ids_of(*records), (std::vector<std::string>{"a", "z"}));
  const auto edit = video::clip::rename_clip_metadata(lib.app, "fifo", "n");
  ASSERT_FALSE(edit);
  EXPECT_TRUE(edit.error().message.starts_with("Could not find this clip: "));
}

TEST(ResolveThumbnailPath, FromTheRecordBesideTheVideo) {
  Library lib;
  // The file name comes from the record instead of the usual thumbnail.jpg, and a clip marked as
  // deleted still resolves.
  write_clip(lib.root, "c", meta_text("c", {{"thumbnailFile", "poster.jpg"}, {"deletedAt", "x"}}));
  EXPECT_EQ(*video::clip::resolve_thumbnail_path(lib.root / "c" / "clip.mp4"),
            lib.root / "c" / "poster.jpg");
  EXPECT_EQ(video::clip::resolve_thumbnail_path("/").error().message,
            "This clip's file path is not valid.");
  // A bare file name has no directory part in which to look for a record.
  EXPECT_EQ(video::clip::resolve_thumbnail_path("clip.mp4").error().message,
            "This clip's file path is not valid.");
  EXPECT_TRUE(video::clip::resolve_thumbnail_path(lib.root / "none" / "clip.mp4")
                  .error()
                  .message.starts_with("Could not read this clip's metadata: No such file"));
  // An array is valid JSON but no record, so this reaches the parse message and not the read
  // message above.
  write_clip(lib.root, "bad", "[]");
  EXPECT_TRUE(video::clip::resolve_thumbnail_path(lib.root / "bad" / "clip.mp4")
                  .error()
                  .message.starts_with("Could not parse this clip's metadata: invalid type"));
}

TEST(ValidateClipSelection, Bounds) {
  struct Case {
    double start, end, pause;
    bool valid;
  };
  // A clip must last at least 1 second, and 0.999 is refused. At the top there is a little slack:
  // 360.01 passes and 360.02 does not. The pause may lie just outside the selection, so for 5 to
  // 10 both 4.99 and 10.01 pass while 4.98 and 10.02 fail. A start below zero gets no such slack
  // even at -0.001, and a NaN end must be refused although every ordering comparison with it is
  // false.
  const Case cases[] = {{0, 1, 0, true},       {0, 0.999, 0.5, false}, {0, 360.01, 0, true},
                        {0, 360.02, 0, false}, {5, 10, 4.99, true},    {5, 10, 10.01, true},
                        {5, 10, 4.98, false},  {5, 10, 10.02, false},  {-0.001, 5, 1, false},
                        {5, 5, 5, false},      {0, NAN, 0, false}};
  for (const Case& c : cases) {
    auto length = video::clip::validate_clip_selection(c.start, c.end, c.pause);
    EXPECT_EQ(length.ok(), c.valid) << c.start << " " << c.end << " " << c.pause;
    if (length) {
      EXPECT_DOUBLE_EQ(*length, c.end - c.start);
    } else {
      EXPECT_EQ(length.error().message, "That selection isn't a valid clip.");
    }
  }
}

}  // namespace
