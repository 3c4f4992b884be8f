/*
 * These tests pin how the library's folders, pin folders and default-folder flag are kept in
 * library.json, down to the exact bytes written and the exact text of read errors. Some call load
 * and save directly on a temporary data directory, while others go through the command table to
 * check arguments and replies as a caller sees them. States are compared through their JSON form.
 * A rule that runs through the file is that a failed load or save leaves the existing library.json
 * as it was.
 */
#include "video/library/library_state.hpp"

#include <gtest/gtest.h>

#include <string>

#include "composition/command_table.hpp"
#include "support/command_cases.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"

namespace {

using nlohmann::json;
using testing_support::CallCase;
using testing_support::read_file;
using testing_support::TestShell;
using testing_support::write_file;
namespace ls = video::library_state;

// Builds the path by hand instead of asking the code under test, so a change of the file's
// location shows up as a failure.
std::filesystem::path library_file(const TestShell& shell) {
  return shell.dir.path() / "data" / "library.json";
}

// Holds the values that are easy to get wrong: a quote and a non-ASCII letter in a name, a null
// parent beside a real one, and negative sort orders. The order of the list disagrees with
// sortOrder, 0 before -3 and -3, so a save that sorted the folders would not match the golden
// text.
ls::LibraryFileState sample_state() {
  ls::LibraryFileState state;
  state.folders.push_back(
      {"folder-1", "Défense \"A\"", std::nullopt, "2026-01-02T03:04:05.678Z", 0});
  state.folders.push_back({"folder-2", "Set pieces", "folder-1", "2026-01-02T03:04:06.000Z", -3});
  state.folders.push_back({"folder-3", "Same order", "folder-1", "2026-01-02T03:04:07.000Z", -3});
  state.pin_folders.push_back({"qf-defense", "Defense", "2026-01-01T00:00:00.000Z"});
  state.has_initialized_default_folder = true;
  return state;
}

TEST(LibraryState, MissingFileLoadsTheDefaultWithoutCreatingIt) {
  TestShell shell;
  auto state = ls::load_library_state(shell.app);
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_TRUE(state->folders.empty());
  EXPECT_TRUE(state->pin_folders.empty());
  EXPECT_FALSE(state->has_initialized_default_folder);
  // Loading creates the data directory as a side effect, but not the file in it.
  EXPECT_TRUE(std::filesystem::is_directory(shell.dir.path() / "data"));
  EXPECT_FALSE(std::filesystem::exists(library_file(shell)));
}

TEST(LibraryState, WritesTheGoldenFile) {
  TestShell shell;
  ASSERT_TRUE(ls::save_library_state(shell.app, sample_state()));
  // Compared byte for byte: two blanks of indent, keys in this order, null written out, the
  // accented letter left as UTF-8 and no line break at the end. Reformatting this literal breaks
  // the test.
  const std::string golden = R"({
  "folders": [
    {
      "id": "folder-1",
      "name": "Défense \"A\"",
      "parentId": null,
      "createdAt": "2026-01-02T03:04:05.678Z",
      "sortOrder": 0
    },
    {
      "id": "folder-2",
      "name": "Set pieces",
      "parentId": "folder-1",
      "createdAt": "2026-01-02T03:04:06.000Z",
      "sortOrder": -3
    },
    {
      "id": "folder-3",
      "name": "Same order",
      "parentId": "folder-1",
      "createdAt": "2026-01-02T03:04:07.000Z",
      "sortOrder": -3
    }
  ],
  "pinFolders": [
    {
      "id": "qf-defense",
      "name": "Defense",
      "createdAt": "2026-01-01T00:00:00.000Z"
    }
  ],
  "hasInitializedDefaultFolder": true
})";
  EXPECT_EQ(read_file(library_file(shell)), golden);
  // The temporary file a save goes through must be gone once the save has succeeded.
  EXPECT_FALSE(std::filesystem::exists(library_file(shell).string() + ".tmp"));

  auto back = ls::load_library_state(shell.app);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(ls::to_json(*back), ls::to_json(sample_state()));
}

TEST(LibraryState, DefaultStateWritesEmptyArrays) {
  TestShell shell;
  ASSERT_TRUE(ls::save_library_state(shell.app, {}));
  // Empty lists stay on one line as [] and the false flag is written too, so no key is left out
  // for holding its default.
  EXPECT_EQ(
      read_file(library_file(shell)),
      "{\n  \"folders\": [],\n  \"pinFolders\": [],\n  \"hasInitializedDefaultFolder\": false\n}");
}

// One row of the reading table. Exactly one of error and expected is set, and error decides which
// branch the test takes. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores and must not repeat.
struct ReadCase {
  const char* name;
  const char* text;
  const char* error;     // the whole failure text, or nullptr when the load succeeds
  const char* expected;  // the state read, as JSON, when it succeeds
};

class LibraryStateReading : public ::testing::TestWithParam<ReadCase> {};

// Only folders is required at the top level; the other two keys fall back to an empty list and
// false. Unknown keys are skipped and may repeat, but a known key given twice fails the load.
// Types are strict: 2.0 is no integer, "3" is no number, and null stands in for neither a list, a
// flag nor a name. Meaning is not checked, so folders that are each other's parent, repeated ids
// and parents that do not exist all load.
TEST_P(LibraryStateReading, FollowsTheReadingRules) {
  const ReadCase& c = GetParam();
  TestShell shell;
  write_file(library_file(shell), c.text);
  auto state = ls::load_library_state(shell.app);
  if (c.error != nullptr) {
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().message, c.error);
  } else {
    ASSERT_TRUE(state) << state.error().message;
    // The conversion to plain json drops the key order, so the expected texts need only agree in
    // content.
    EXPECT_EQ(json(ls::to_json(*state)), json::parse(c.expected));
  }
  EXPECT_EQ(read_file(library_file(shell)), c.text) << "a load never rewrites the file";
}

// The default state as a caller sees it, shared by the reading table and the command table below.
const char* const empty_state =
    R"({"folders":[],"pinFolders":[],"hasInitializedDefaultFolder":false})";

// Columns count from 1. A wrong value is reported where it starts: in the sortOrder rows 61
// characters come before it, hence column 62. A missing field is reported at the closing brace of
// its object, so "{}" gives column 2, and a duplicate at the colon after the second key. If
// several fields are missing, the first in declaration order is named, id before name. The
// smallest 64-bit integer, -9223372036854775808, loads, while 9223372036854775808 is one past the
// largest and fails.
const ReadCase read_cases[] = {
    {"only_folders", R"({"folders": []})", nullptr, empty_state},
    {"folder_defaults", R"({"folders":[{"id":"f","name":"n","createdAt":"t"}]})", nullptr,
     R"({"folders":[{"id":"f","name":"n","parentId":null,"createdAt":"t","sortOrder":0}],
         "pinFolders":[],"hasInitializedDefaultFolder":false})"},
    {"null_parent_and_negative_order",
     R"({"folders":[{"id":"f","name":"","parentId":null,"createdAt":"t","sortOrder":-9223372036854775808}],
         "hasInitializedDefaultFolder":true})",
     nullptr,
     R"({"folders":[{"id":"f","name":"","parentId":null,"createdAt":"t","sortOrder":-9223372036854775808}],
         "pinFolders":[],"hasInitializedDefaultFolder":true})"},
    {"unknown_keys_skipped_and_may_repeat",
     R"({"x":1,"x":{"deep":[1,2]},"folders":[{"id":"f","name":"n","createdAt":"t","extra":null,"extra":2}],
         "pinFolders":[{"id":"p","name":"P","createdAt":"t","more":true}]})",
     nullptr,
     R"({"folders":[{"id":"f","name":"n","parentId":null,"createdAt":"t","sortOrder":0}],
         "pinFolders":[{"id":"p","name":"P","createdAt":"t"}],"hasInitializedDefaultFolder":false})"},
    {"meaning_not_checked",
     R"({"folders":[{"id":"a","name":"A","parentId":"b","createdAt":"t"},{"id":"b","name":"B","parentId":"a","createdAt":"t"},{"id":"a","name":"A","parentId":"zz","createdAt":"t"}]})",
     nullptr,
     R"({"folders":[{"id":"a","name":"A","parentId":"b","createdAt":"t","sortOrder":0},
                    {"id":"b","name":"B","parentId":"a","createdAt":"t","sortOrder":0},
                    {"id":"a","name":"A","parentId":"zz","createdAt":"t","sortOrder":0}],
         "pinFolders":[],"hasInitializedDefaultFolder":false})"},
    {"empty_object", "{}",
     "Could not read Library data: missing field `folders` at line 1 column 2", nullptr},
    {"missing_in_second_line",
     "{\n  \"folders\": [\n    {\"id\": \"f\", \"createdAt\": \"t\"}\n  ]\n}",
     "Could not read Library data: missing field `name` at line 3 column 33", nullptr},
    {"first_missing_in_declaration_order", R"({"folders":[{"createdAt":"t"}]})",
     "Could not read Library data: missing field `id` at line 1 column 29", nullptr},
    {"pin_without_created_at", R"({"folders":[],"pinFolders":[{"id":"p","name":"P"}]})",
     "Could not read Library data: missing field `createdAt` at line 1 column 49", nullptr},
    {"duplicate_known_key", R"({"folders":[{"id":"a","id":"b","name":"n","createdAt":"t"}]})",
     "Could not read Library data: duplicate field `id` at line 1 column 27", nullptr},
    {"duplicate_top_level_key", R"({"folders":[],"folders":[]})",
     "Could not read Library data: duplicate field `folders` at line 1 column 24", nullptr},
    {"fraction_sort_order",
     R"({"folders":[{"id":"f","name":"n","createdAt":"t","sortOrder":2.5}]})",
     "Could not read Library data: invalid type: floating point `2.5`, expected i64 at line 1 "
     "column 62",
     nullptr},
    {"whole_float_sort_order",
     R"({"folders":[{"id":"f","name":"n","createdAt":"t","sortOrder":2.0}]})",
     "Could not read Library data: invalid type: floating point `2.0`, expected i64 at line 1 "
     "column 62",
     nullptr},
    {"quoted_sort_order", R"({"folders":[{"id":"f","name":"n","createdAt":"t","sortOrder":"3"}]})",
     "Could not read Library data: invalid type: string \"3\", expected i64 at line 1 column 62",
     nullptr},
    {"sort_order_out_of_range",
     R"({"folders":[{"id":"f","name":"n","createdAt":"t","sortOrder":9223372036854775808}]})",
     "Could not read Library data: invalid value: integer `9223372036854775808`, expected i64 at "
     "line 1 "
     "column 62",
     nullptr},
    {"null_flag", R"({"folders":[],"hasInitializedDefaultFolder":null})",
     "Could not read Library data: invalid type: null, expected a boolean at line 1 column 45",
     nullptr},
    {"string_flag", R"({"folders":[],"hasInitializedDefaultFolder":"true"})",
     "Could not read Library data: invalid type: string \"true\", expected a boolean at line 1 "
     "column 45",
     nullptr},
    {"null_folders", R"({"folders":null})",
     "Could not read Library data: invalid type: null, expected a sequence at line 1 column 12",
     nullptr},
    {"null_pin_folders", R"({"folders":[],"pinFolders":null})",
     "Could not read Library data: invalid type: null, expected a sequence at line 1 column 28",
     nullptr},
    {"null_name", R"({"folders":[{"id":"f","name":null,"createdAt":"t"}]})",
     "Could not read Library data: invalid type: null, expected a string at line 1 column 30",
     nullptr},
    {"object_for_array", R"({"folders":{}})",
     "Could not read Library data: invalid type: map, expected a sequence at line 1 column 12",
     nullptr},
    {"folder_as_array", R"({"folders":[["f","n",null,"t",0]]})",
     "Could not read Library data: invalid type: sequence, expected struct FolderRecord at line 1 "
     "column 13",
     nullptr},
    {"state_as_array", "[]",
     "Could not read Library data: invalid type: sequence, expected struct LibraryFileState at "
     "line 1 "
     "column 1",
     nullptr},
    {"empty_file", "", "Could not read Library data: EOF while parsing a value at line 1 column 1",
     nullptr},
    {"trailing_text", R"({"folders":[]} x)",
     "Could not read Library data: trailing characters at line 1 column 16", nullptr},
};

// The generator turns each row's name into the test's suffix, so a failure names its case instead
// of an index.
INSTANTIATE_TEST_SUITE_P(Cases, LibraryStateReading, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LibraryState, TrailingWhiteSpaceIsFine) {
  TestShell shell;
  // Blanks, tabs and line breaks may follow the closing brace; any other character there is an
  // error, as the trailing_text row shows.
  write_file(library_file(shell), "{\"folders\": []}\n\n  \t");
  EXPECT_TRUE(ls::load_library_state(shell.app));
}

TEST(LibraryState, DeepNestingFailsTheLoad) {
  TestShell shell;
  // The nesting sits under an unknown key, so the depth limit has to hold for skipped values too.
  // The text before the brackets is 18 characters long, which makes column 148 the 130th of 100000
  // brackets: parsing gives up early instead of recursing until the stack runs out.
  const std::string deep =
      "{\"folders\":[],\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  write_file(library_file(shell), deep);
  auto state = ls::load_library_state(shell.app);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().message,
            "Could not read Library data: recursion limit exceeded at line 1 column 148");
}

TEST(LibraryState, InvalidUtf8FailsTheLoad) {
  TestShell shell;
  // The byte 0xFF never occurs in UTF-8. The whole load fails; the bad name is not repaired or
  // replaced.
  write_file(library_file(shell),
             "{\"folders\":[{\"id\":\"\xff\",\"name\":\"n\",\"createdAt\":\"t\"}]}");
  auto state = ls::load_library_state(shell.app);
  ASSERT_FALSE(state);
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix. Only the prefix is pinned because the rest of the message is not of interest here.
  EXPECT_EQ(state.error().message.rfind("Could not read Library data: ", 0), 0u)
      << state.error().message;
}

TEST(LibraryState, FileCutInHalfFailsAndStaysUntouched) {
  TestShell shell;
  ASSERT_TRUE(ls::save_library_state(shell.app, sample_state()));
  const std::string whole = read_file(library_file(shell));
  // Half of a JSON object can never be complete, since its closing brace is the last character.
  // The load must report that and must not fall back to the default, which a later save would then
  // write over what is left of the file.
  const std::string half = whole.substr(0, whole.size() / 2);
  write_file(library_file(shell), half);

  auto state = ls::load_library_state(shell.app);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().message.rfind("Could not read Library data: EOF while parsing", 0), 0u)
      << state.error().message;
  EXPECT_EQ(read_file(library_file(shell)), half);
  EXPECT_FALSE(std::filesystem::exists(library_file(shell).string() + ".tmp"));
}

TEST(LibraryState, AnUnreadableFileIsNotTheDefault) {
  TestShell shell;
  // Only a file that does not exist means the default state. Any other reason for failing to read
  // has to be an error, or folders that are still on disk would look as if they were gone.
  std::filesystem::create_directories(library_file(shell));  // exists, cannot be read as a file
  auto state = ls::load_library_state(shell.app);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().message.rfind("Could not read Library data: ", 0), 0u)
      << state.error().message;
}

TEST(LibraryState, FailedSaveLeavesTheFile) {
  TestShell shell;
  ASSERT_TRUE(ls::save_library_state(shell.app, sample_state()));
  const std::string before = read_file(library_file(shell));
  // A directory where the temporary file goes makes the write fail.
  std::filesystem::create_directories(library_file(shell).string() + ".tmp");
  // The new content goes to the temporary name first, so a failure there comes before library.json
  // is touched. An empty state is saved here so that a partial overwrite would show against the
  // sample.
  auto saved = ls::save_library_state(shell.app, {});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message.rfind("Could not save Library data: ", 0), 0u)
      << saved.error().message;
  EXPECT_EQ(read_file(library_file(shell)), before);
}

class LibraryStateCommands : public ::testing::TestWithParam<CallCase> {};

// Runs each row with a fresh shell, so a row that saves cannot influence one that loads.
TEST_P(LibraryStateCommands, AnswerThroughTheDispatcher) {
  TestShell shell;
  testing_support::expect_call(shell, GetParam());
}

// A row gives the test name, the command, its arguments, whether the call should succeed and the
// reply as JSON. A successful save answers null. The argument follows the same rules as the file,
// so a state with only folders is accepted, but its errors carry no line and column because the
// argument is a parsed value and not text. A missing state is told apart from a state that lacks a
// field.
const CallCase call_cases[] = {
    {"load_default", "load_library_state", "{}", true, empty_state},
    {"save_default", "save_library_state", R"({"state":{"folders":[]}})", true, "null"},
    {"save_without_state", "save_library_state", "{}", false,
     R"("invalid args `state` for command `save_library_state`: command save_library_state missing required key state")"},
    {"save_missing_field", "save_library_state",
     R"({"state":{"folders":[{"id":"f","createdAt":"t"}]}})", false,
     R"("invalid args `state` for command `save_library_state`: missing field `name`")"},
    {"save_wrong_type", "save_library_state",
     R"({"state":{"folders":[],"hasInitializedDefaultFolder":1}})", false,
     R"("invalid args `state` for command `save_library_state`: invalid type: integer `1`, expected a boolean")"},
    {"save_state_not_object", "save_library_state", R"({"state":"x"})", false,
     R"("invalid args `state` for command `save_library_state`: invalid type: string \"x\", expected struct LibraryFileState")"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LibraryStateCommands, ::testing::ValuesIn(call_cases),
                         testing_support::case_name);

TEST(LibraryState, SaveThenLoadThroughTheDispatcher) {
  TestShell shell;
  const auto table = composition::build_command_table();
  // Plain json sorts its keys, so the comparison at the end covers content only; the order of the
  // reply has its own test at the end of the file.
  const json state = json(ls::to_json(sample_state()));
  ASSERT_TRUE(shell.call(table, "save_library_state", {{"state", state}}).resolved);
  const auto loaded = shell.call(table, "load_library_state");
  ASSERT_TRUE(loaded.resolved);
  EXPECT_EQ(loaded.value, state);
}

TEST(LibraryState, RejectedArgumentWritesNothing) {
  TestShell shell;
  const auto table = composition::build_command_table();
  ASSERT_TRUE(ls::save_library_state(shell.app, sample_state()));
  const std::string before = read_file(library_file(shell));
  // The empty state lacks folders, which is required. It has to be refused before the save starts,
  // otherwise the sample written above would be replaced by a default.
  EXPECT_FALSE(shell.call(table, "save_library_state", json::parse(R"({"state":{}})")).resolved);
  EXPECT_EQ(read_file(library_file(shell)), before);
}

TEST(LibraryState, DataDirectoryFailures) {
  // With an empty data path the directory cannot be resolved, and the message comes through
  // without the "Could not read Library data" prefix.
  testing_support::FakeApp unresolved{""};
  auto state = ls::load_library_state(unresolved);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().message,
            "Could not resolve application data directory: no home directory");

  testing_support::TempDir dir;
  write_file(dir.path() / "file", "x");
  // The parent of this data directory is a plain file, so the directory cannot be created and the
  // save stops before it gets to library.json.
  testing_support::FakeApp blocked{dir.path() / "file" / "data"};
  auto saved = ls::save_library_state(blocked, {});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message.rfind("Could not create application data directory: ", 0), 0u)
      << saved.error().message;
}

}  // namespace

namespace {

TEST(LibraryState, ReplyIsCompactInTheKeyOrderOfTheFile) {
  TestShell shell;
  ASSERT_TRUE(ls::save_library_state(shell.app, sample_state()));
  const auto table = composition::build_command_table();
  // The command is run straight from the table because its reply keeps the key order, which the
  // comparison as text needs.
  const auto reply = table.find("load_library_state")->run(json::object(), shell.ctx);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->dump(), ls::to_json(sample_state()).dump());
  // With sorted keys the first folder would begin with createdAt, so finding id and then name at
  // the start proves that the order of the file is kept. There is also no white space, unlike in
  // the saved file.
  EXPECT_EQ(reply->dump().rfind(R"({"folders":[{"id":"folder-1","name":)", 0), 0u) << reply->dump();
}

}  // namespace
