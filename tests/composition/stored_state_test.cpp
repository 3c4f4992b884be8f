// The three state files through their commands: a save never destroys what a file held.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "composition/command_table.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::read_file;
using testing_support::TestShell;
using testing_support::write_file;

// One state file with the commands that load and save it, so that each test holds all of them to
// the same rules.
struct StateCase {
  // Relative to the data directory, and may include a subfolder.
  const char* file;
  const char* load;
  const char* save;
  json state;
  // Only the start of the error message; the reason follows it.
  const char* save_failure;
};

const StateCase state_cases[] = {
    {"profile.json", "load_profile_state", "save_profile_state", json::object(),
     "Could not save profile data: "},
    {"library.json",
     "load_library_state",
     "save_library_state",
     {{"folders", json::array()}},
     "Could not save Library data: "},
    {"Athletes/athletes.json",
     "load_athletes",
     "save_athletes",
     {{"athletes", json::array()}},
     "Could not save athlete data: "},
};

// The files kept aside beside the state file, oldest name first.
std::vector<fs::path> kept_aside(const fs::path& dir, const std::string& file) {
  // Drops the folder as well as the ending: "Athletes/athletes.json" gives "athletes".
  const std::string stem = fs::path(file).filename().stem().string();
  // The state file's stem, eight digits, a hyphen and six digits, then an optional counter that
  // tells apart copies made within one second.
  const std::regex dated(stem + R"(\.unreadable-\d{8}-\d{6}(-\d+)?\.json)");
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (std::regex_match(entry.path().filename().string(), dated)) out.push_back(entry.path());
  }
  // Directory iteration has no set order, so the names are sorted to give a stable result.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(StoredState, UnreadableContentIsKeptAsideByTheNextSave) {
  for (const auto& c : state_cases) {
    TestShell shell;
    const auto table = composition::build_command_table();
    const fs::path file = *shell.app.app_data_dir() / c.file;
    const fs::path dir = file.parent_path();
    fs::create_directories(dir);
    // The second round overwrites the good file saved by the first, so each save meets unreadable
    // content of its own.
    for (const std::string garbage : {"{\"half", "not json at all"}) {
      write_file(file, garbage);
      // Loading only reports the problem; it is the save after it that moves the content aside and
      // succeeds.
      EXPECT_FALSE(shell.call(table, c.load).resolved) << c.file;
      const auto saved = shell.call(table, c.save, {{"state", c.state}});
      ASSERT_TRUE(saved.resolved) << c.file << ": " << saved.value;
      EXPECT_TRUE(shell.call(table, c.load).resolved) << c.file;
    }
    // Both unreadable versions survive, the second beside the first even within one second.
    const auto aside = kept_aside(dir, c.file);
    // Must stop the test on a mismatch, as both entries are read by index next.
    ASSERT_EQ(aside.size(), 2u) << c.file;
    std::vector<std::string> contents{read_file(aside[0]), read_file(aside[1])};
    // The order of names does not tell the order of writing: within one second a name with a
    // counter sorts before the plain one, since '-' comes before '.'. The contents are therefore
    // compared sorted, where 'n' precedes '{'.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"not json at all", "{\"half"})) << c.file;
    // A readable file is simply replaced; nothing more is kept aside.
    ASSERT_TRUE(shell.call(table, c.save, {{"state", c.state}}).resolved) << c.file;
    EXPECT_EQ(kept_aside(dir, c.file).size(), 2u) << c.file;
  }
}

TEST(StoredState, AFileThatCannotBeReadIsNeverReplaced) {
  for (const auto& c : state_cases) {
    TestShell shell;
    const auto table = composition::build_command_table();
    // A directory in the file's place cannot be read even by root.
    const fs::path file = *shell.app.app_data_dir() / c.file;
    const fs::path dir = file.parent_path();
    // Makes a folder under the state file's own name. The file inside it later shows that the
    // refused save neither replaced nor emptied it.
    fs::create_directories(file);
    write_file(file / "inside", "kept");
    const auto saved = shell.call(table, c.save, {{"state", c.state}});
    ASSERT_FALSE(saved.resolved) << c.file;
    // The whole message is compared, including the system's own reason at its end, so the user
    // learns why nothing was saved.
    EXPECT_EQ(saved.value.get<std::string>(),
              std::string(c.save_failure) +
                  "the stored file could not be read, so it was not replaced: Is a directory")
        << c.file;
    EXPECT_EQ(read_file(file / "inside"), "kept") << c.file;
    // Unlike content that can be read but not parsed, something that cannot be read at all is not
    // moved aside either: it stays in place and blocks the save.
    EXPECT_TRUE(kept_aside(dir, c.file).empty()) << c.file;
    EXPECT_FALSE(shell.call(table, c.load).resolved) << c.file;
  }
}

}  // namespace
