// The commands the page may call, as web/src/base/nativeCommands.json lists them, are the
// native table's: the page's side holds its wrappers to the same list
// (web/src/base/commandContract.test.ts), so a command added on one side only fails one of
// the two.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "composition/command_table.hpp"

namespace {

std::string mode_name(app::Mode mode) {
  switch (mode) {
    case app::Mode::Sync:
      return "sync";
    case app::Mode::Async:
      return "async";
    case app::Mode::Render:
      return "render";
    case app::Mode::Background:
      return "background";
  }
  return "unknown";
}

TEST(CommandContract, TheTableRegistersExactlyTheListedCommandsInTheirModes) {
  std::ifstream in(QUORVANE_COMMAND_CONTRACT);
  ASSERT_TRUE(in) << QUORVANE_COMMAND_CONTRACT;
  const auto contract = nlohmann::json::parse(in);
  const auto listed = contract.at("commands").get<std::map<std::string, std::string>>();

  const app::CommandTable table = composition::build_command_table();
  for (const auto& name : table.names()) {
    const auto mode = mode_name(table.find(name)->mode);
    const auto entry = listed.find(name);
    if (entry == listed.end()) {
      ADD_FAILURE() << name << " is registered (" << mode << ") but not listed";
    } else {
      EXPECT_EQ(mode, entry->second) << name << " is registered in another mode than listed";
    }
  }
  for (const auto& [name, mode] : listed) {
    EXPECT_NE(table.find(name), nullptr) << name << " is listed but not registered";
  }
  for (const auto& name : contract.at("pageLess")) {
    EXPECT_TRUE(listed.contains(name.get<std::string>())) << name << " is page-less but not listed";
  }
}

}  // namespace
