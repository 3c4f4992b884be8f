#pragma once

// One call through the real command table and what it must answer.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "composition/command_table.hpp"
#include "support/fake_app.hpp"

namespace testing_support {

struct CallCase {
  const char* name;
  const char* command;
  std::string args;  // JSON text
  bool resolved;
  std::string reply;  // the reply value as JSON text
};

inline void expect_call(TestShell& shell, const CallCase& c) {
  const auto answer =
      shell.call(composition::build_command_table(), c.command, nlohmann::json::parse(c.args));
  EXPECT_EQ(answer.resolved, c.resolved);
  EXPECT_EQ(answer.value, nlohmann::json::parse(c.reply)) << answer.value.dump();
}

inline std::string case_name(const ::testing::TestParamInfo<CallCase>& info) {
  return info.param.name;
}

}  // namespace testing_support
