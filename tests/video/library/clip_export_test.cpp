/*
 * Checks how a clip's video gets from the app's library to a place the user picked, and what is
 * left on disk when that fails. One function picks a free name in a folder without touching the
 * disk, and the other copies the video to a destination. Permission passes between them through
 * the app object: the save dialog's choices sit in `app.chosen`, and a name has to be offered or a
 * file allowed before an export to it succeeds. Most export tests share one fixture and compare
 * the whole output folder, so a stray temporary file also fails them.
 */
#include "video/library/clip_export.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_app.hpp"
#include "video/clip_fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using clip_fixtures::read_file;
using clip_fixtures::write_file;
using testing_support::FakeApp;
using testing_support::TempDir;
using video::clip::export_clip;
using video::clip::resolve_export_destination;

// Member order matters: `dir` comes first because the initialisers of the other members call
// `dir.path()`, and members are built in declaration order. The video sits under
// data/Library/Clips, since a source outside that folder is refused.
struct Export {
  TempDir dir;
  FakeApp app{dir.path() / "data"};
  fs::path video = dir.path() / "data" / "Library" / "Clips" / "c" / "clip.mp4";
  fs::path out = dir.path() / "out";
  Export() {
    write_file(video, std::string(200000, 'v'));
    fs::create_directories(out);
    // This allows the folder, not the files in it. A destination inside still has to be offered by
    // `resolve_export_destination` or allowed with `allow_save_file`.
    app.chosen.allow_save_folder(out);
  }
  std::vector<std::string> out_names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted bytewise to make the
    // comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The number goes before the last dot, starts at 2 and takes the first gap. With Goal.mp4 and
// "Goal (3).mp4" present the result is "Goal (2).mp4". A number already in the name is not parsed,
// so "Goal (2).mp4" becomes "Goal (2) (2).mp4", and a leading dot does not start an extension.
TEST(ResolveExportDestination, FirstFreeName) {
  struct Case {
    const char* name;
    std::vector<const char*> taken;
    const char* file_name;
    const char* expected;
  };
  const Case cases[] = {
      {"free", {}, "Goal.mp4", "Goal.mp4"},
      {"numbered_after_two", {"Goal.mp4", "Goal (2).mp4"}, "Goal.mp4", "Goal (3).mp4"},
      {"no_extension", {"notes"}, "notes", "notes (2)"},
      {"numbered_name", {"Goal (2).mp4"}, "Goal (2).mp4", "Goal (2) (2).mp4"},
      {"leading_dot_only", {".hidden"}, ".hidden", ".hidden (2)"},
      {"last_dot_splits", {"a.b.mp4"}, "a.b.mp4", "a.b (2).mp4"},
      {"gap_is_used", {"Goal.mp4", "Goal (3).mp4"}, "Goal.mp4", "Goal (2).mp4"},
  };
  TempDir data;
  FakeApp app{data.path()};
  for (const Case& c : cases) {
    // A fresh folder for each case keeps the taken names of one from shifting the numbers of the
    // next.
    TempDir folder;
    for (const char* taken : c.taken) write_file(folder.path() / taken, "x");
    EXPECT_EQ(*resolve_export_destination(app, folder.path(), c.file_name),
              (folder.path() / c.expected).string())
        << c.name;
    // Resolving must not reserve the name with an empty file, so the entry count stays equal to
    // the files written above.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()),
              static_cast<long>(c.taken.size()))
        << c.name << ": nothing is created";
  }
}

TEST(ResolveExportDestination, AnyEntryCountsAsTaken) {
  TempDir folder;
  FakeApp app{folder.path() / "data"};
  fs::create_directories(folder.path() / "Goal.mp4");
  // The link's target does not exist. A check that follows links, such as `fs::exists`, would
  // report this name as free, so the entry itself has to be looked at.
  fs::create_symlink(folder.path() / "missing-target", folder.path() / "Goal (2).mp4");
  EXPECT_EQ(*resolve_export_destination(app, folder.path(), "Goal.mp4"),
            (folder.path() / "Goal (3).mp4").string());
}

TEST(ResolveExportDestination, ANameWithAPathInItIsRefused) {
  TempDir folder;
  FakeApp app{folder.path() / "data"};
  // Joined to the folder, these would lead elsewhere: ".." and "../Goal.mp4" climb out, "" and "."
  // give the folder itself, and an absolute path replaces the folder entirely in `operator/`.
  for (const char* name : {"../Goal.mp4", "..", ".", "", "sub/Goal.mp4", "/etc/passwd"}) {
    auto resolved = resolve_export_destination(app, folder.path(), name);
    ASSERT_FALSE(resolved) << name;
    EXPECT_EQ(resolved.error().message, "Could not export this clip: the file name is not valid.");
  }
}

TEST(ExportClip, BatchOfSameNamesNeverOverwrites) {
  Export e;
  for (int i = 0; i < 3; ++i) {
    // The name is resolved again after each copy has landed, which is what moves it on from
    // Goal.mp4 to "Goal (2).mp4" and "Goal (3).mp4".
    const auto destination = resolve_export_destination(e.app, e.out, "Goal.mp4");
    ASSERT_TRUE(export_clip(e.app, e.video, *destination));
  }
  // A space sorts before a dot, so the numbered names come ahead of Goal.mp4.
  EXPECT_EQ(e.out_names(), (std::vector<std::string>{"Goal (2).mp4", "Goal (3).mp4", "Goal.mp4"}));
  EXPECT_EQ(read_file(e.out / "Goal (3).mp4"), read_file(e.video));
}

TEST(ExportClip, ReplacesADestinationThatWasChosen) {
  Export e;
  // The old file is longer than the 200000-byte video. Writing over it without truncating would
  // leave 300000 old bytes at the end, and the content comparison would catch that.
  write_file(e.out / "Match.mp4", std::string(500000, 'o'));
  e.app.chosen.allow_save_file(e.out / "Match.mp4");
  // This file does not exist yet and has no extension, so it covers creating a file where the
  // other grant covers replacing one.
  e.app.chosen.allow_save_file(e.out / "plain");
  ASSERT_TRUE(export_clip(e.app, e.video, e.out / "Match.mp4"));
  EXPECT_EQ(read_file(e.out / "Match.mp4"), read_file(e.video));
  EXPECT_EQ(e.out_names(), std::vector<std::string>{"Match.mp4"});
  ASSERT_TRUE(export_clip(e.app, e.video, e.out / "plain"));
  EXPECT_EQ(e.out_names(), (std::vector<std::string>{"Match.mp4", "plain"}));
}

TEST(ExportClip, FailuresLeaveNoPartialFile) {
  Export e;
  const std::string not_found = "This clip's saved video could not be found.";
  struct Case {
    const char* name;
    fs::path source;
    fs::path destination;
    const char* error;  // the whole text, or the prefix before the system detail
  };
  const std::string not_chosen =
      "Could not export this clip: this destination was not chosen in the save dialog.";
  write_file(e.dir.path() / "outside.mp4", "not a clip");
  write_file(e.dir.path() / ".bashrc", "the user's own");
  fs::create_directories(e.out / "folder.mp4" / "inside");
  fs::create_directories(e.out / "sub");
  // These three grants get the destinations past the permission check, so that the cases using
  // them fail on the file system or on the source instead.
  e.app.chosen.allow_save_file(e.out / "missing" / "a.mp4");
  e.app.chosen.allow_save_file(e.out / "folder.mp4");
  e.app.chosen.allow_save_file(e.out / "a.mp4");
  // Four ".." steps from data/Library/Clips/c lead back to the root of the temporary folder, where
  // outside.mp4 does exist, so that refusal is about the location and not a missing file. Likewise
  // out/sub/../a.mp4 names the allowed out/a.mp4 on disk, yet this spelling of it is refused.
  const Case cases[] = {
      {"source_deleted", e.video.parent_path() / "gone.mp4", e.out / "a.mp4", not_found.c_str()},
      {"source_outside_root", e.dir.path() / "outside.mp4", e.out / "a.mp4", not_found.c_str()},
      {"source_escapes_root", e.video.parent_path() / ".." / ".." / ".." / ".." / "outside.mp4",
       e.out / "a.mp4", not_found.c_str()},
      {"source_relative", "clip.mp4", e.out / "a.mp4", not_found.c_str()},
      {"source_is_a_directory", e.video.parent_path(), e.out / "a.mp4", not_found.c_str()},
      {"destination_folder_missing", e.video, e.out / "missing" / "a.mp4",
       "Could not export this clip: No such file or directory (os error 2)"},
      {"destination_is_a_folder", e.video, e.out / "folder.mp4",
       "Could not export this clip: Is a directory (os error 21)"},
      {"destination_not_chosen", e.video, e.dir.path() / ".bashrc", not_chosen.c_str()},
      {"destination_in_a_folder_below_the_chosen_one", e.video, e.out / "sub" / "a.mp4",
       not_chosen.c_str()},
      {"destination_climbing_out", e.video, e.out / "sub" / ".." / "a.mp4", not_chosen.c_str()},
      {"destination_relative", e.video, "a.mp4", not_chosen.c_str()},
  };
  for (const Case& c : cases) {
    auto result = export_clip(e.app, c.source, c.destination);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message, c.error) << c.name;
    // Checked after each case, so a leftover file is reported under the case that produced it.
    EXPECT_EQ(e.out_names(), (std::vector<std::string>{"folder.mp4", "sub"})) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(e.out / "folder.mp4" / "inside"));
  EXPECT_EQ(read_file(e.dir.path() / ".bashrc"), "the user's own");
  // A file the save dialog gave is written wherever it is.
  e.app.chosen.allow_save_file(e.dir.path() / ".bashrc");
  // The table above had this same path refused; the grant is the only thing that changed.
  ASSERT_TRUE(export_clip(e.app, e.video, e.dir.path() / ".bashrc"));
}

TEST(ExportClip, AChosenFolderIsNoLicenceToOverwrite) {
  Export e;
  const std::string not_chosen =
      "Could not export this clip: this destination was not chosen in the save dialog.";
  const std::string taken = "Could not export this clip: File exists (os error 17)";
  write_file(e.out / ".bashrc", "the user's own");
  write_file(e.out / "notes.txt", "the user's notes");
  // Both names are offered while free. The offer is remembered between the two calls: Goal.mp4 is
  // accepted later, while .profile in the same folder is refused because it was not offered.
  const auto offered = resolve_export_destination(e.app, e.out, "Goal.mp4");
  const auto raced = resolve_export_destination(e.app, e.out, "Corner.mp4");
  ASSERT_TRUE(offered && raced);
  write_file(*raced, "appeared after the offer");
  struct Case {
    const char* name;
    fs::path destination;
    // A reference to one of the two strings above, which outlive the table.
    const std::string& error;
  };
  // The new name .profile is free, so its refusal comes from the missing offer and not from a
  // clash. Corner.mp4 was offered, so it gets as far as the existing file and reports that
  // instead.
  const Case cases[] = {
      {"existing_file_never_offered", e.out / ".bashrc", not_chosen},
      {"another_existing_file", e.out / "notes.txt", not_chosen},
      {"new_name_never_offered", e.out / ".profile", not_chosen},
      {"offered_name_taken_meanwhile", *raced, taken},
  };
  for (const Case& c : cases) {
    auto result = export_clip(e.app, e.video, c.destination);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message, c.error) << c.name;
  }
  ASSERT_TRUE(export_clip(e.app, e.video, *offered));
  // The name offered once is not a licence to replace what was written under it.
  auto again = export_clip(e.app, e.video, *offered);
  ASSERT_FALSE(again);
  // The message is about the existing file, not the permission: the offer still stands after use,
  // but it covers creating the file and not replacing it.
  EXPECT_EQ(again.error().message, taken);
  EXPECT_EQ(read_file(e.out / ".bashrc"), "the user's own");
  EXPECT_EQ(read_file(e.out / "notes.txt"), "the user's notes");
  EXPECT_EQ(read_file(*raced), "appeared after the offer");
  EXPECT_EQ(read_file(*offered), read_file(e.video));
  EXPECT_EQ(e.out_names(),
            (std::vector<std::string>{".bashrc", "Corner.mp4", "Goal.mp4", "notes.txt"}));
}

TEST(ExportClip, FilesLeftByKilledExportsNeitherBlockNorAreTruncated) {
  Export e;
  // What an export killed before its rename leaves: the older fixed name and a unique one.
  const std::vector<std::string> leftovers = {"Match.quorvane-export-tmp",
                                              "Match.mp4.0123abcd.quorvane-export-tmp"};
  for (const auto& name : leftovers) write_file(e.out / name, "someone else's");
  e.app.chosen.allow_save_file(e.out / "Match.mp4");
  // The first round creates Match.mp4 and the second replaces it, both under a single grant and
  // with the leftovers in place.
  for (int round = 0; round < 2; ++round) {
    auto result = export_clip(e.app, e.video, e.out / "Match.mp4");
    ASSERT_TRUE(result) << result.error().message;
  }
  EXPECT_EQ(read_file(e.out / "Match.mp4"), read_file(e.video));
  for (const auto& name : leftovers) EXPECT_EQ(read_file(e.out / name), "someone else's");
  // The one extra entry is Match.mp4, so neither round added a temporary file of its own.
  EXPECT_EQ(e.out_names().size(), leftovers.size() + 1);
  // Only a running export is noted for the clean-up at the next start.
  EXPECT_TRUE(fs::is_empty(e.dir.path() / "data" / "export-work"));
}

}  // namespace
