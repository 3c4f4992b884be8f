/*
 * These tests call clip commands by name through the program's command table, so argument parsing,
 * the command and the form of its reply are checked together. Each test has its own TestShell,
 * whose temporary directory holds the clip library under data/Library/Clips. A table of cases
 * covers single calls and their exact error texts, while the later tests make several calls in a
 * row and look at the files these leave behind.
 */
#include "video/library/clip_commands.hpp"

#include <gtest/gtest.h>

#include <string>

#include "composition/command_table.hpp"
#include "support/fake_app.hpp"
#include "video/clip_fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using clip_fixtures::meta_text;
using clip_fixtures::read_file;
using clip_fixtures::write_clip;
using nlohmann::json;
using testing_support::TestShell;

// args and reply hold JSON text that is parsed before use, so spacing and key order do not matter.
// A reply that is a string needs its own quotes inside the literal.
struct Case {
  const char* name;
  const char* command;
  const char* args;
  bool resolved;
  const char* reply;  // the reply value as JSON text
};

class ClipCommandCases : public ::testing::TestWithParam<Case> {};

// A library with one clip "c"; every call goes through the program's own table.
TEST_P(ClipCommandCases, AnswerAsTheTableSays) {
  const Case& c = GetParam();
  // A new shell and library for each case keep them independent: delete_all_clips in one cannot
  // remove the clip another one needs.
  TestShell shell;
  const fs::path root = shell.dir.path() / "data" / "Library" / "Clips";
  write_clip(root, "c", meta_text("c"));
  const auto answer =
      shell.call(composition::build_command_table(), c.command, json::parse(c.args));
  EXPECT_EQ(answer.resolved, c.resolved) << answer.value.dump();
  // For a refused call the value is the error text, so this one comparison covers results and
  // failures alike.
  EXPECT_EQ(answer.value, json::parse(c.reply)) << answer.value.dump();
}

// Deleting an unknown clip still resolves with null, while moving or renaming one is an error, and
// the id ".." is answered like a clip that does not exist. Texts ending in (os error 2) use the
// delimiter x, because the bracket and quote at their end would close a plain raw string too
// early.
const Case cases[] = {
    {"delete_clip_without_id", "delete_clip", "{}", false,
     R"("invalid args `clipId` for command `delete_clip`: command delete_clip missing required key clipId")"},
    {"delete_clip_unknown_id", "delete_clip", R"({"clipId":"nope"})", true, "null"},
    {"move_unknown_location_type", "move_clip_location", R"({"clipId":"c","locationType":"trash"})",
     false,
     R"("invalid args `locationType` for command `move_clip_location`: unknown variant `trash`, expected one of `workspace`, `pinFolder`, `myFolder`, `recent`")"},
    {"move_location_type_not_text", "move_clip_location", R"({"clipId":"c","locationType":1})",
     false,
     R"("invalid args `locationType` for command `move_clip_location`: invalid type: integer `1`, expected a location type")"},
    {"move_without_location_type", "move_clip_location", R"({"clipId":"c"})", false,
     R"("invalid args `locationType` for command `move_clip_location`: command move_clip_location missing required key locationType")"},
    {"move_missing_clip", "move_clip_location", R"({"clipId":"x","locationType":"myFolder"})",
     false, R"x("Could not find this clip: No such file or directory (os error 2)")x"},
    {"rename_parent_id", "rename_clip_metadata", R"({"clipId":"..","name":"n"})", false,
     R"x("Could not find this clip: No such file or directory (os error 2)")x"},
    {"rename_without_name", "rename_clip_metadata", R"({"clipId":"c"})", false,
     R"("invalid args `name` for command `rename_clip_metadata`: command rename_clip_metadata missing required key name")"},
    {"set_athletes_not_a_list", "set_clip_athletes", R"({"clipId":"c","athleteIds":"a"})", false,
     R"("invalid args `athleteIds` for command `set_clip_athletes`: invalid type: string \"a\", expected a sequence")"},
    {"add_athlete", "add_clip_athlete", R"({"clipId":"c","athleteId":"a"})", true, "null"},
    {"export_missing_source", "export_clip",
     R"({"sourcePath":"/nowhere/clip.mp4","destinationPath":"/tmp/x.mp4"})", false,
     R"("This clip's saved video could not be found.")"},
    {"export_without_destination", "export_clip", R"({"sourcePath":"/a"})", false,
     R"("invalid args `destinationPath` for command `export_clip`: command export_clip missing required key destinationPath")"},
    {"resolve_free_name", "resolve_export_destination",
     R"({"directory":"/nowhere","fileName":"Goal.mp4"})", true, R"("/nowhere/Goal.mp4")"},
    {"resolve_name_with_a_path", "resolve_export_destination",
     R"({"directory":"/nowhere","fileName":"../.bashrc"})", false,
     R"("Could not export this clip: the file name is not valid.")"},
    {"delete_all", "delete_all_clips", "{}", true, "null"},
};

// The case name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Dispatch, ClipCommandCases, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClipCommands, MoveWithRecentStoresWorkspaceAndTheList) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const fs::path root = shell.dir.path() / "data" / "Library" / "Clips";
  // No clip has been written yet, and the list is an empty array, not an error.
  EXPECT_EQ(shell.call(table, "list_clips").value, json::array());

  // Starts from a location that differs in both fields, so the checks below can tell a stored
  // value from an old one.
  write_clip(root, "c", meta_text("c", {{"locationType", "myFolder"}, {"locationId", "f"}}));
  auto moved = shell.call(table, "move_clip_location",
                          {{"clipId", "c"}, {"locationType", "recent"}, {"locationId", "kept"}});
  ASSERT_TRUE(moved.resolved) << moved.value.dump();
  const auto meta = json::parse(read_file(root / "c" / "meta.json"));
  // "recent" is accepted as an argument but stored as "workspace", while the locationId sent with
  // it is stored as given. The file is read directly to see what was saved, not what the list
  // reports.
  EXPECT_EQ(meta["locationType"], "workspace");
  EXPECT_EQ(meta["locationId"], "kept");

  // An explicit null clears the location id, so the "kept" of the previous move must not survive.
  ASSERT_TRUE(shell
                  .call(table, "move_clip_location",
                        {{"clipId", "c"}, {"locationType", "pinFolder"}, {"locationId", nullptr}})
                  .resolved);
  const auto list = shell.call(table, "list_clips");
  ASSERT_TRUE(list.resolved);
  ASSERT_EQ(list.value.size(), 1u);
  EXPECT_EQ(list.value[0]["locationType"], "pinFolder");
  EXPECT_TRUE(list.value[0]["locationId"].is_null());
  // The path joins the clip's folder with its videoFile. The video was never written here, so
  // listing a clip does not depend on it being there.
  EXPECT_EQ(list.value[0]["filePath"], (root / "c" / "clip.mp4").string());
  // Fixes the number of keys in a list entry, which is larger than that of the stored record. A
  // field added to the reply has to be counted here.
  EXPECT_EQ(list.value[0].size(), 22u);
}

TEST(ClipCommands, ExportThroughTheBridge) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const fs::path video = shell.dir.path() / "data" / "Library" / "Clips" / "c" / "clip.mp4";
  // Writes the video without a meta.json beside it: the export works from the path alone.
  clip_fixtures::write_file(video, "video bytes");
  const fs::path out = shell.dir.path() / "out";
  fs::create_directories(out);
  // The output folder is registered as a chosen save folder before any command names it.
  shell.app.chosen.allow_save_folder(out);
  // The order matters: the first round's export creates Goal.mp4, so resolving the same name in
  // the second round has to step aside to "Goal (2).mp4". Resolving reserves nothing by itself;
  // the exported file is what takes the name.
  for (const char* expected : {"Goal.mp4", "Goal (2).mp4"}) {
    const auto destination = shell.call(table, "resolve_export_destination",
                                        {{"directory", out}, {"fileName", "Goal.mp4"}});
    ASSERT_TRUE(destination.resolved);
    EXPECT_EQ(destination.value, (out / expected).string());
    const auto exported = shell.call(
        table, "export_clip", {{"sourcePath", video}, {"destinationPath", destination.value}});
    ASSERT_TRUE(exported.resolved) << exported.value.dump();
    EXPECT_EQ(read_file(out / expected), "video bytes");
  }
}

}  // namespace
