/*
 * Checks the path of a command from its name and JSON arguments to its reply. test_table registers
 * small commands whose handler echoes what it was given, so a reply shows how each argument was
 * read. The table-driven cases send them through TestShell::call and compare the outcome and
 * value. The later tests call app::dispatch_command directly where the return value or the exact
 * reply text matters, and try to register a name twice.
 */
#include "app/dispatcher.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_app.hpp"

namespace {

using nlohmann::json;
using testing_support::TestShell;

// Small test-only commands covering every argument kind and both modes.
app::CommandTable test_table() {
  app::CommandTable table;
  // One handler for all argument lists: the pack takes whatever types the readers produce. The
  // array follows the order in which the arguments were registered, not the order of the keys in
  // the JSON.
  auto echo = [](app::CommandContext&, auto... values) -> base::Result<json> {
    json out = json::array();
    auto push = [&](auto&& v) {
      // Picks out the optional arguments, since they have has_value(). An absent one is written as
      // null rather than skipped, so the values after it keep their places.
      if constexpr (requires { v.has_value(); }) {
        out.push_back(v ? json(*v) : json(nullptr));
      } else {
        out.push_back(json(v));
      }
    };
    (push(values), ...);
    return out;
  };
  table.add(app::make_command("kinds", app::Mode::Sync, echo, app::arg::text("name"),
                              app::arg::number("sec"), app::arg::uint("count"),
                              app::arg::integer("offset"), app::arg::text_list("ids")));
  table.add(app::make_command("kinds_async", app::Mode::Async, echo, app::arg::text("name"),
                              app::arg::number("sec")));
  table.add(app::make_command("opt", app::Mode::Sync, echo, app::arg::text("id"),
                              app::arg::optional(app::arg::text("locationId")),
                              app::arg::optional(app::arg::uint("expiresAt"))));
  table.add(
      app::make_command("rec", app::Mode::Sync, echo,
                        app::arg::record<int>("state", [](const json& v) -> base::Result<int> {
                          // Has to come before v["n"]: on a const json, operator[] with a missing
                          // key is undefined behaviour. The text returned here ends up after the
                          // "invalid args" prefix, as the record_breaks_its_rules row shows.
                          if (!v.is_object() || !v.contains("n"))
                            return base::fail("missing field `n`");
                          return v["n"].get<int>();
                        })));
  table.add(
      app::make_command("fails", app::Mode::Async, [](app::CommandContext&) -> base::Result<void> {
        return base::fail("Could not read the Library directory: gone");
      }));
  return table;
}

// Since reply is parsed as JSON, an expected error is written as a quoted string inside the raw
// literal.
struct Case {
  const char* name;
  const char* command;
  const char* args;
  bool resolved;
  const char* reply;  // the reply value as JSON text
};

class DispatcherCases : public ::testing::TestWithParam<Case> {};

TEST_P(DispatcherCases, AnswersAsTheTableSays) {
  const Case& c = GetParam();
  TestShell shell;
  // Table and shell are made anew for each row, so no row depends on one before it.
  const auto answer = shell.call(test_table(), c.command, json::parse(c.args));
  EXPECT_EQ(answer.resolved, c.resolved);
  // Compares parsed values, and json treats 2 and 2.0 as equal. The written form of numbers is
  // therefore checked in RepliesAreCompactJson and not here.
  EXPECT_EQ(answer.value, json::parse(c.reply)) << answer.value.dump();
}

// Arguments are read in registered order and the first failure ends the reading: {"sec":"x"}
// reports the missing name, not the mistyped sec. 18446744073709551615 is the largest u64, so it
// would fit count but is too big for offset, an i64. Names must match exactly; "kinds " keeps its
// blank, hence the two spaces in that message.
const Case cases[] = {
    {"all_kinds", "kinds", R"({"name":"a","sec":1.5,"count":3,"offset":-2,"ids":["x"]})", true,
     R"(["a",1.5,3,-2,["x"]])"},
    {"integer_is_a_number", "kinds", R"({"name":"a","sec":2,"count":0,"offset":0,"ids":[]})", true,
     R"(["a",2.0,0,0,[]])"},
    {"unknown_keys_ignored", "kinds",
     R"({"name":"a","sec":1,"count":1,"offset":1,"ids":[],"extra":{"x":1}})", true,
     R"(["a",1.0,1,1,[]])"},
    {"async_resolves", "kinds_async", R"({"name":"b","sec":0.25})", true, R"(["b",0.25])"},
    {"missing_key", "kinds", R"({})", false,
     R"("invalid args `name` for command `kinds`: command kinds missing required key name")"},
    {"first_failure_only", "kinds", R"({"sec":"x"})", false,
     R"("invalid args `name` for command `kinds`: command kinds missing required key name")"},
    {"async_missing_key_rejected_from_task", "kinds_async", R"({"name":"b"})", false,
     R"("invalid args `sec` for command `kinds_async`: command kinds_async missing required key sec")"},
    {"null_where_required", "kinds", R"({"name":null})", false,
     R"("invalid args `name` for command `kinds`: invalid type: null, expected a string")"},
    {"string_for_number", "kinds", R"({"name":"a","sec":"1"})", false,
     R"("invalid args `sec` for command `kinds`: invalid type: string \"1\", expected f64")"},
    {"negative_unsigned", "kinds", R"({"name":"a","sec":1,"count":-1})", false,
     R"("invalid args `count` for command `kinds`: invalid value: integer `-1`, expected u64")"},
    {"fractional_unsigned", "kinds", R"({"name":"a","sec":1,"count":1.5})", false,
     R"("invalid args `count` for command `kinds`: invalid type: floating point `1.5`, expected u64")"},
    {"integer_out_of_range", "kinds",
     R"({"name":"a","sec":1,"count":1,"offset":18446744073709551615})", false,
     R"("invalid args `offset` for command `kinds`: invalid value: integer `18446744073709551615`, expected i64")"},
    {"list_with_non_text", "kinds", R"({"name":"a","sec":1,"count":1,"offset":1,"ids":[1]})", false,
     R"("invalid args `ids` for command `kinds`: invalid type: integer `1`, expected a string")"},
    {"optional_missing", "opt", R"({"id":"c"})", true, R"(["c",null,null])"},
    {"optional_null", "opt", R"({"id":"c","locationId":null,"expiresAt":null})", true,
     R"(["c",null,null])"},
    {"optional_given", "opt", R"({"id":"c","locationId":"f","expiresAt":7})", true,
     R"(["c","f",7])"},
    {"optional_mistyped", "opt", R"({"id":"c","expiresAt":"7"})", false,
     R"("invalid args `expiresAt` for command `opt`: invalid type: string \"7\", expected u64")"},
    {"record_read", "rec", R"({"state":{"n":4}})", true, R"([4])"},
    {"record_breaks_its_rules", "rec", R"({"state":{}})", false,
     R"("invalid args `state` for command `rec`: missing field `n`")"},
    {"handler_failure_unchanged", "fails", R"({})", false,
     R"("Could not read the Library directory: gone")"},
    {"unknown_command", "nope", R"({})", false, R"("Command nope not found")"},
    {"case_differs", "Kinds", R"({})", false, R"("Command Kinds not found")"},
    {"trailing_blank", "kinds ", R"({})", false, R"("Command kinds  not found")"},
};

// Test names are taken from the rows, so a new row needs a unique name without blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(Dispatch, DispatcherCases, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dispatcher, UnknownNameReturnsFalseAndAnswersNothing) {
  TestShell shell;
  auto reply = std::make_shared<testing_support::PromiseReply>();
  auto future = reply->future();
  // False leaves the reply to the caller: the future is still waiting afterwards, so the "Command
  // nope not found" text in the table above isn't written by this function.
  EXPECT_FALSE(app::dispatch_command(test_table(), "nope", json::object(), shell.ctx, reply));
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
}

// A second registration under a taken name is refused, and the first command still answers.
TEST(Dispatcher, ANameRegisteredTwiceIsRefused) {
  app::CommandTable table = test_table();
  auto second = app::make_command("fails", app::Mode::Sync, [](app::CommandContext&) {
    return base::Result<std::string>(std::string("the second"));
  });
  // The taken name alone decides, as the second command differs in mode and handler. It is moved
  // into the call and must not be used after it.
  EXPECT_THROW(table.add(std::move(second)), std::logic_error);
  TestShell shell;
  const auto answer = shell.call(table, "fails", json::object());
  // The second handler would resolve, so a rejection proves that the first is still in place.
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.value, "Could not read the Library directory: gone");
}

TEST(Dispatcher, RepliesAreCompactJson) {
  // Keeps the raw reply text, because parsing it would hide spacing, key order and number form.
  // Both outcomes write to the same field, so the text alone doesn't tell a resolve from a reject.
  struct Capture : app::Reply {
    std::string text;
    void resolve(std::string json) override { text = std::move(json); }
    void reject(std::string json) override { text = std::move(json); }
  };
  TestShell shell;
  auto reply = std::make_shared<Capture>();
  // "kinds" is a Sync command, so its reply is there when the call returns and can be read without
  // waiting. An Async one would need a future as in PromiseReply.
  ASSERT_TRUE(app::dispatch_command(
      test_table(), "kinds",
      json::parse(R"({"name":"a b","sec":1,"count":1,"offset":1,"ids":["p","q"]})"), shell.ctx,
      reply));
  // sec was sent as 1 and comes back as 1.0 because it was read as a floating point number; count
  // stays 1.
  EXPECT_EQ(reply->text, R"(["a b",1.0,1,1,["p","q"]])");

  // Records keep their serialiser's key order on the bridge.
  app::CommandTable ordered;
  ordered.add(app::make_command("ordered", app::Mode::Sync, [](app::CommandContext&) {
    // ordered_json keeps insertion order, while plain json sorts its keys. A conversion to plain
    // json on the way would give {"alpha":2,"zeta":1} and fail the check below.
    return base::Result<nlohmann::ordered_json>(nlohmann::ordered_json{{"zeta", 1}, {"alpha", 2}});
  }));
  auto second = std::make_shared<Capture>();
  ASSERT_TRUE(app::dispatch_command(ordered, "ordered", json::object(), shell.ctx, second));
  EXPECT_EQ(second->text, R"({"zeta":1,"alpha":2})");
}

}  // namespace
