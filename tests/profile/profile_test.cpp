/*
 * Pins down how the profile is loaded, saved and answered to the page: defaults for a missing
 * file, exact text on disk, wording of parse errors, and storage of avatar images. A fresh
 * TestShell gives a test its own data directory, with profile.json and the Profile folder side by
 * side. Some tests call the profile functions directly, while others go through the command table
 * and so cover argument decoding and the JSON reply too. Storing an avatar only returns its path;
 * putting that path into the state is a separate save by the caller.
 */
#include "profile/profile.hpp"

#include <gtest/gtest.h>

#include <string>

#include "composition/command_table.hpp"
#include "support/command_cases.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"
#include "support/image_cases.hpp"

namespace {

using nlohmann::json;
using testing_support::CallCase;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::TestShell;
using testing_support::write_file;

std::filesystem::path profile_file(const TestShell& shell) {
  return shell.dir.path() / "data" / "profile.json";
}
std::filesystem::path avatar_dir(const TestShell& shell) {
  return shell.dir.path() / "data" / "Profile";
}

// The names are asked of the profile code, so the expectation follows whatever defaults it
// computes. This json type sorts its keys, so comparing with it ignores key order.
json default_profile() {
  return {{"firstName", profile::default_first_name()},
          {"lastName", profile::default_last_name()},
          {"avatarPath", nullptr},
          {"language", "en"},
          {"languageSelected", false}};
}

TEST(Profile, MissingFileLoadsTheDefaultWithoutCreatingIt) {
  TestShell shell;
  auto state = profile::load_profile_state(shell.app);
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_EQ(json(profile::to_json(*state)), default_profile());
  EXPECT_FALSE(profile::default_first_name().empty());
  EXPECT_FALSE(profile::default_last_name().empty());
  // After the load the data directory is there, but no profile.json has been written into it.
  EXPECT_TRUE(std::filesystem::is_directory(shell.dir.path() / "data"));
  EXPECT_FALSE(std::filesystem::exists(profile_file(shell)));
}

TEST(Profile, WritesTheGoldenFiles) {
  TestShell shell;
  profile::ProfileFileState state;
  state.first_name = "Zoë";
  state.last_name = "O\"Brien";
  state.language = "pt-BR";
  state.language_selected = true;
  ASSERT_TRUE(profile::save_profile_state(shell.app, state));
  // Compared as text, so the key order, the two-space indent, the unescaped UTF-8 and the lack of
  // a final newline are all part of the format.
  EXPECT_EQ(read_file(profile_file(shell)), R"({
  "firstName": "Zoë",
  "lastName": "O\"Brien",
  "avatarPath": null,
  "language": "pt-BR",
  "languageSelected": true
})");

  state.avatar_path = "/data/Profile/avatar.png";
  ASSERT_TRUE(profile::save_profile_state(shell.app, state));
  EXPECT_EQ(read_file(profile_file(shell)), R"({
  "firstName": "Zoë",
  "lastName": "O\"Brien",
  "avatarPath": "/data/Profile/avatar.png",
  "language": "pt-BR",
  "languageSelected": true
})");
  // A finished save leaves no temporary sibling next to the profile.
  EXPECT_FALSE(std::filesystem::exists(profile_file(shell).string() + ".tmp"));
  auto back = profile::load_profile_state(shell.app);
  ASSERT_TRUE(back);
  EXPECT_EQ(profile::to_json(*back), profile::to_json(state));
}

// One content of profile.json and the result of loading it. With `error` set the load must fail
// with exactly that text and `expected` is not looked at; otherwise `expected` must be a JSON
// object.
struct ReadCase {
  const char* name;
  const char* text;
  const char* error;     // the whole failure text, or nullptr
  const char* expected;  // keys that differ from the default profile
};

class ProfileReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileReading, FollowsTheReadingRules) {
  const ReadCase& c = GetParam();
  TestShell shell;
  write_file(profile_file(shell), c.text);
  auto state = profile::load_profile_state(shell.app);
  if (c.error != nullptr) {
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().message, c.error);
  } else {
    ASSERT_TRUE(state) << state.error().message;
    json expected = default_profile();
    // Overwrites just the named keys: {"languageSelected": true} still expects the default names,
    // a null avatar path and language "en".
    expected.update(json::parse(c.expected));
    EXPECT_EQ(json(profile::to_json(*state)), expected);
  }
  // Loading leaves the file as it was, whether keys were missing, unknown or unreadable.
  EXPECT_EQ(read_file(profile_file(shell)), c.text);
}

// Missing keys take their defaults one by one, unknown keys are ignored even when repeated, and
// the language is not checked against a list. A repeated known key or a wrong type fails the whole
// load. Type errors point at the first character of the value: in {"firstName":null} the brace,
// the quoted key and the colon fill 1 + 11 + 1 = 13 columns, so the error is at column 14. The
// duplicate is reported at column 27, just after the second key, which fills columns 17 to 26.
const ReadCase read_cases[] = {
    {"only_language_selected", R"({"languageSelected": true})", nullptr,
     R"({"languageSelected": true})"},
    {"empty_object", "{}", nullptr, "{}"},
    {"extra_key", R"({"firstName":"A","theme":"dark","theme":1})", nullptr, R"({"firstName":"A"})"},
    {"unsupported_language_kept", R"({"language":"xx-YY"})", nullptr, R"({"language":"xx-YY"})"},
    {"avatar_path", R"({"avatarPath":"/p/avatar.jpg"})", nullptr,
     R"({"avatarPath":"/p/avatar.jpg"})"},
    {"null_first_name", R"({"firstName":null})",
     "Could not read profile data: invalid type: null, expected a string at line 1 column 14",
     nullptr},
    {"string_flag", R"({"languageSelected":"yes"})",
     "Could not read profile data: invalid type: string \"yes\", expected a boolean at line 1 "
     "column 21",
     nullptr},
    {"null_language", R"({"language":null})",
     "Could not read profile data: invalid type: null, expected a string at line 1 column 13",
     nullptr},
    {"duplicate_key", R"({"lastName":"A","lastName":"B"})",
     "Could not read profile data: duplicate field `lastName` at line 1 column 27", nullptr},
    {"not_json", "first=Ann", "Could not read profile data: expected value at line 1 column 1",
     nullptr},
    {"trailing_object", "{}{}",
     "Could not read profile data: trailing characters at line 1 column 3", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileReading, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class ProfileCommands : public ::testing::TestWithParam<CallCase> {};

TEST_P(ProfileCommands, AnswerThroughTheDispatcher) {
  TestShell shell;
  testing_support::expect_call(shell, GetParam());
  // A refused command must fail before anything is saved, so no profile may appear.
  if (!GetParam().resolved) {
    EXPECT_FALSE(std::filesystem::exists(profile_file(shell)));
  }
}

// Argument errors name both the argument and the command. A field set to null is refused, while
// leaving it out is fine, as the empty state shows. The replies are JSON text, hence the quotes
// inside the raw strings.
const CallCase call_cases[] = {
    {"save_without_state", "save_profile_state", "{}", false,
     R"("invalid args `state` for command `save_profile_state`: command save_profile_state missing required key state")"},
    {"save_null_language", "save_profile_state", R"({"state":{"language":null}})", false,
     R"("invalid args `state` for command `save_profile_state`: invalid type: null, expected a string")"},
    {"save_null_flag", "save_profile_state", R"({"state":{"languageSelected":null}})", false,
     R"("invalid args `state` for command `save_profile_state`: invalid type: null, expected a boolean")"},
    {"save_empty_state", "save_profile_state", R"({"state":{}})", true, "null"},
    {"avatar_without_source", "save_profile_avatar", "{}", false,
     R"("invalid args `sourcePath` for command `save_profile_avatar`: command save_profile_avatar missing required key sourcePath")"},
    {"avatar_not_chosen", "save_profile_avatar", R"({"sourcePath":"/nowhere/x.gif"})", false,
     R"("Could not read the selected image: it was not chosen in the file dialog.")"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileCommands, ::testing::ValuesIn(call_cases),
                         testing_support::case_name);

TEST(Profile, EmptyStateSavesTheDefaults) {
  TestShell shell;
  const auto table = composition::build_command_table();
  ASSERT_TRUE(shell.call(table, "save_profile_state", {{"state", json::object()}}).resolved);
  const auto loaded = shell.call(table, "load_profile_state");
  ASSERT_TRUE(loaded.resolved);
  EXPECT_EQ(loaded.value, default_profile());
  // Saving {} must write the same text as a default-constructed state dumped with an indent of 2.
  EXPECT_EQ(read_file(profile_file(shell)), profile::to_json(profile::ProfileFileState{}).dump(2));
}

TEST(Profile, CorruptFileFailsTheLoadAndStays) {
  TestShell shell;
  ASSERT_TRUE(profile::save_profile_state(shell.app, {}));
  const std::string whole = read_file(profile_file(shell));
  // Half of a real save plays a file that was cut short. The load has to report it and keep the
  // remains, not replace them with defaults.
  write_file(profile_file(shell), whole.substr(0, whole.size() / 2));
  const auto answer = shell.call(composition::build_command_table(), "load_profile_state");
  EXPECT_FALSE(answer.resolved);
  // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
  // message depends on where the cut falls, which varies with the length of the default names.
  EXPECT_EQ(
      answer.value.get<std::string>().rfind("Could not read profile data: EOF while parsing", 0),
      0u);
  EXPECT_EQ(read_file(profile_file(shell)), whole.substr(0, whole.size() / 2));
}

class AvatarImages : public ::testing::TestWithParam<testing_support::ImageCase> {};

TEST_P(AvatarImages, AreCheckedByTheirSignature) {
  TestShell shell;
  // The folder starts with a leftover temporary file, so the cases also run in the state an
  // interrupted attempt leaves.
  write_file(avatar_dir(shell) / "avatar.gif.quorvane-avatar-tmp", "left by a failed attempt");
  const auto table = composition::build_command_table();
  testing_support::expect_image_case(
      GetParam(), shell.dir.path(), avatar_dir(shell), "avatar", {},
      [&](const std::string& source) {
        // Without the grant the command would answer that the image was not chosen, and the image
        // checks would not be reached.
        shell.app.grant_file_access(source);
        return shell.call(table, "save_profile_avatar", {{"sourcePath", source}});
      });
}

INSTANTIATE_TEST_SUITE_P(Cases, AvatarImages, ::testing::ValuesIn(testing_support::image_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The stored name is "avatar" plus the source's extension in lower case: Photo.JPG gives
// avatar.jpg and photo.jpeg gives avatar.jpeg. Since the names differ, the second save does not
// simply overwrite the first image and has to remove it.
TEST(Profile, NewAvatarReplacesTheOldOne) {
  TestShell shell;
  const auto chosen = shell.dir.path() / "chosen";
  testing_support::make_picture(chosen / "Photo.JPG", "jpg");
  const std::string second = testing_support::make_picture(chosen / "photo.jpeg", "jpg");
  const auto table = composition::build_command_table();
  shell.app.grant_file_access(chosen / "Photo.JPG");
  shell.app.grant_file_access(chosen / "photo.jpeg");
  auto first =
      shell.call(table, "save_profile_avatar", {{"sourcePath", (chosen / "Photo.JPG").string()}});
  ASSERT_TRUE(first.resolved) << first.value.dump();
  EXPECT_EQ(names_in(avatar_dir(shell)), std::vector<std::string>{"avatar.jpg"});
  auto answer =
      shell.call(table, "save_profile_avatar", {{"sourcePath", (chosen / "photo.jpeg").string()}});
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  EXPECT_EQ(answer.value, (avatar_dir(shell) / "avatar.jpeg").string());
  EXPECT_EQ(names_in(avatar_dir(shell)), std::vector<std::string>{"avatar.jpeg"});
  EXPECT_EQ(read_file(avatar_dir(shell) / "avatar.jpeg"), second);
  EXPECT_FALSE(std::filesystem::exists(profile_file(shell))) << "the page writes avatarPath itself";
}

TEST(Profile, OversizedAvatarIsRefusedBeforeItIsRead) {
  TestShell shell;
  const auto big = shell.dir.path() / "big.png";
  // The grant belongs to the path, so it can be given before the file exists and still holds after
  // the size changes below.
  shell.app.grant_file_access(big);
  // The limit is inclusive: one byte more than max_image_bytes is refused, exactly max_image_bytes
  // is stored.
  testing_support::make_large_png(big, base::image_file::max_image_bytes + 1);
  auto stored = profile::save_profile_avatar(shell.app, big.string());
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message, base::image_file::too_large_text);
  EXPECT_TRUE(names_in(avatar_dir(shell)).empty());

  testing_support::make_large_png(big, base::image_file::max_image_bytes);
  EXPECT_TRUE(profile::save_profile_avatar(shell.app, big.string()));
}

TEST(Profile, TheAvatarComesOnlyFromTheUsersChoice) {
  TestShell shell;
  const auto outside = shell.dir.path() / "elsewhere" / "me.png";
  testing_support::make_picture(outside, "png");
  auto stored = profile::save_profile_avatar(shell.app, outside.string());
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message, base::image_file::not_chosen_text);
  EXPECT_TRUE(names_in(avatar_dir(shell)).empty());
  // Nothing but the grant changes between the two calls, so it alone decides between refusal and
  // success.
  shell.app.grant_file_access(outside);
  EXPECT_TRUE(profile::save_profile_avatar(shell.app, outside.string()));
}

TEST(Profile, AvatarDirectoryFailures) {
  // An empty data directory makes FakeApp::app_data_dir fail.
  testing_support::FakeApp unresolved{""};
  auto stored = profile::save_profile_avatar(unresolved, "/x.png");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message,
            "Could not resolve application data directory: no home directory");

  TestShell shell;
  // A plain file in the place of the Profile directory makes creating it fail. /x.png is granted
  // in neither half of this test, so getting these errors also shows that the directory is
  // prepared before the grant is checked.
  write_file(avatar_dir(shell), "a file where the directory goes");
  stored = profile::save_profile_avatar(shell.app, "/x.png");
  ASSERT_FALSE(stored);
  // The system's own reason follows the colon, so only the part before it is compared.
  const std::string prefix =
      "Could not create the Profile directory " + avatar_dir(shell).string() + ": ";
  EXPECT_EQ(stored.error().message.rfind(prefix, 0), 0u) << stored.error().message;
}

}  // namespace

namespace {

TEST(Profile, ReplyKeepsTheKeyOrderOfTheFile) {
  TestShell shell;
  const auto table = composition::build_command_table();
  // The command is run directly because TestShell::call parses the reply into the key-sorting json
  // type, which would hide the order tested here.
  const auto reply = table.find("load_profile_state")->run(json::object(), shell.ctx);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->dump(),
            "{\"firstName\":" + json(profile::default_first_name()).dump() +
                ",\"lastName\":" + json(profile::default_last_name()).dump() +
                ",\"avatarPath\":null,\"language\":\"en\",\"languageSelected\":false}");
}

}  // namespace
