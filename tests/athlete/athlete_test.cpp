#include "athlete/athlete.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/image_file.hpp"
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
using testing_support::snapshot;
using testing_support::TestShell;
using testing_support::write_file;

std::filesystem::path athletes_dir(const TestShell& shell) {
  return shell.dir.path() / "data" / "Athletes";
}
std::filesystem::path roster_file(const TestShell& shell) {
  return athletes_dir(shell) / "athletes.json";
}
std::filesystem::path photos_dir(const TestShell& shell) { return athletes_dir(shell) / "photos"; }
std::filesystem::path logos_dir(const TestShell& shell) {
  return athletes_dir(shell) / "club-logos";
}

const char* const bare_athlete =
    R"({"id":"athlete-2","firstName":"B","lastName":"C","position":"","shirtNumber":"","createdAt":"t1","updatedAt":"t2"})";

athlete::AthleteFileState sample_roster() {
  athlete::AthleteFileState state;
  athlete::AthleteRecord full;
  full.id = "athlete-draft-1";
  full.first_name = "Łukasz";
  full.last_name = "Nowak";
  full.position = "Goalkeeper";
  full.shirt_number = "01";
  full.photo_path = "/data/Athletes/photos/athlete-draft-1.png";
  full.club_name = "FC \"North\"";
  full.club_logo_path = "/data/Athletes/club-logos/athlete-draft-1.jpg";
  full.favorite = true;
  full.sport = "football";
  full.affiliation_type = "club";
  full.email = "l@example.com";
  full.created_at = "2026-01-01T00:00:00.000Z";
  full.updated_at = "2026-01-02T00:00:00.000Z";
  state.athletes.push_back(full);
  auto bare = base::json::read_argument<athlete::AthleteFileState>(
      json::parse(std::string("{\"athletes\":[") + bare_athlete + "]}"),
      athlete::read_athlete_file_state);
  state.athletes.push_back(bare->athletes.at(0));
  return state;
}

TEST(Athletes, MissingRosterLoadsEmptyWithoutCreatingIt) {
  TestShell shell;
  const auto answer = shell.call(composition::build_command_table(), "load_athletes");
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  EXPECT_EQ(answer.value, json::parse(R"({"athletes":[]})"));
  EXPECT_TRUE(std::filesystem::is_directory(athletes_dir(shell)));
  EXPECT_TRUE(names_in(athletes_dir(shell)).empty());
}

TEST(Athletes, WritesTheGoldenFiles) {
  TestShell shell;
  ASSERT_TRUE(athlete::save_athletes(shell.app, {}));
  EXPECT_EQ(read_file(roster_file(shell)), "{\n  \"athletes\": []\n}");

  ASSERT_TRUE(athlete::save_athletes(shell.app, sample_roster()));
  EXPECT_EQ(read_file(roster_file(shell)), R"({
  "athletes": [
    {
      "id": "athlete-draft-1",
      "firstName": "Łukasz",
      "lastName": "Nowak",
      "position": "Goalkeeper",
      "shirtNumber": "01",
      "photoPath": "/data/Athletes/photos/athlete-draft-1.png",
      "clubName": "FC \"North\"",
      "clubLogoPath": "/data/Athletes/club-logos/athlete-draft-1.jpg",
      "favorite": true,
      "sport": "football",
      "affiliationType": "club",
      "email": "l@example.com",
      "createdAt": "2026-01-01T00:00:00.000Z",
      "updatedAt": "2026-01-02T00:00:00.000Z"
    },
    {
      "id": "athlete-2",
      "firstName": "B",
      "lastName": "C",
      "position": "",
      "shirtNumber": "",
      "photoPath": null,
      "clubName": null,
      "clubLogoPath": null,
      "favorite": false,
      "sport": null,
      "affiliationType": null,
      "email": null,
      "createdAt": "t1",
      "updatedAt": "t2"
    }
  ]
})");
  EXPECT_FALSE(std::filesystem::exists(roster_file(shell).string() + ".tmp"));
  auto back = athlete::load_athletes(shell.app);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(athlete::to_json(*back), athlete::to_json(sample_roster()));
}

struct ReadCase {
  const char* name;
  std::string text;
  const char* error;  // the whole failure text, or nullptr when the roster reads
  std::size_t count;  // athletes read
};

class RosterReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RosterReading, FollowsTheReadingRules) {
  const ReadCase& c = GetParam();
  TestShell shell;
  write_file(roster_file(shell), c.text);
  auto state = athlete::load_athletes(shell.app);
  if (c.error != nullptr) {
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().message, c.error);
  } else {
    ASSERT_TRUE(state) << state.error().message;
    EXPECT_EQ(state->athletes.size(), c.count);
  }
  EXPECT_EQ(read_file(roster_file(shell)), c.text);
}

std::string roster(const std::string& records) { return "{\"athletes\": [" + records + "]}"; }
std::string bare_with(const std::string& replace, const std::string& by) {
  std::string text = bare_athlete;
  return text.replace(text.find(replace), replace.size(), by);
}

const ReadCase read_cases[] = {
    {"empty_object", "{}", nullptr, 0},
    {"optional_keys_absent", roster(bare_athlete), nullptr, 1},
    {"unknown_keys_ignored",
     roster(bare_with("\"id\"", "\"nickname\":\"x\",\"nickname\":1,\"id\"")), nullptr, 1},
    {"missing_shirt_number", roster(bare_with("\"shirtNumber\":\"\",", "")),
     "Could not read athlete data: missing field `shirtNumber` at line 1 column 111", 0},
    {"numeric_shirt_number", roster(bare_with("\"shirtNumber\":\"\"", "\"shirtNumber\":10")),
     "Could not read athlete data: invalid type: integer `10`, expected a string at line 1 column "
     "92",
     0},
    {"null_favorite", roster(bare_with("\"id\"", "\"favorite\":null,\"id\"")),
     "Could not read athlete data: invalid type: null, expected a boolean at line 1 column 27", 0},
    {"missing_last_name_in_the_middle",
     roster(std::string(bare_athlete) + ",\n" + bare_with("\"lastName\":\"C\",", "") + ",\n" +
            bare_athlete),
     "Could not read athlete data: missing field `lastName` at line 2 column 99", 0},
    {"null_athletes", R"({"athletes":null})",
     "Could not read athlete data: invalid type: null, expected a sequence at line 1 column 13", 0},
    {"duplicate_id", roster(bare_with("\"id\":\"athlete-2\"", "\"id\":\"a\",\"id\":\"b\"")),
     "Could not read athlete data: duplicate field `id` at line 1 column 29", 0},
    {"text_after_the_object", roster(bare_athlete) + "\n]",
     "Could not read athlete data: trailing characters at line 2 column 1", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, RosterReading, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Athletes, OptionalKeysReadAsNullAndAreWrittenBack) {
  TestShell shell;
  write_file(roster_file(shell), roster(bare_with("\"id\"", "\"extra\":[1],\"id\"")));
  auto state = athlete::load_athletes(shell.app);
  ASSERT_TRUE(state) << state.error().message;
  ASSERT_TRUE(athlete::save_athletes(shell.app, *state));
  const auto written = json::parse(read_file(roster_file(shell)));
  const auto& record = written["athletes"][0];
  EXPECT_EQ(record.size(), 14u);
  EXPECT_FALSE(record.contains("extra"));
  for (const char* key :
       {"photoPath", "clubName", "clubLogoPath", "sport", "affiliationType", "email"}) {
    EXPECT_TRUE(record[key].is_null()) << key;
  }
  EXPECT_EQ(record["favorite"], false);
}

class AthleteCommands : public ::testing::TestWithParam<CallCase> {};

TEST_P(AthleteCommands, AnswerThroughTheDispatcher) {
  TestShell shell;
  testing_support::expect_call(shell, GetParam());
  if (!GetParam().resolved) {
    EXPECT_FALSE(std::filesystem::exists(roster_file(shell)));
  }
}

const CallCase call_cases[] = {
    {"save_empty_state", "save_athletes", R"({"state":{}})", true, "null"},
    {"save_without_state", "save_athletes", "{}", false,
     R"("invalid args `state` for command `save_athletes`: command save_athletes missing required key state")"},
    {"save_numeric_shirt_number", "save_athletes",
     "{\"state\":" + roster(bare_with("\"shirtNumber\":\"\"", "\"shirtNumber\":10")) + "}", false,
     R"("invalid args `state` for command `save_athletes`: invalid type: integer `10`, expected a string")"},
    {"save_missing_last_name", "save_athletes",
     "{\"state\":" +
         roster(std::string(bare_athlete) + "," + bare_with("\"lastName\":\"C\",", "")) + "}",
     false, R"("invalid args `state` for command `save_athletes`: missing field `lastName`")"},
    {"save_null_favorite", "save_athletes",
     "{\"state\":" + roster(bare_with("\"id\"", "\"favorite\":null,\"id\"")) + "}", false,
     R"("invalid args `state` for command `save_athletes`: invalid type: null, expected a boolean")"},
    {"save_athlete_not_object", "save_athletes", R"({"state":{"athletes":["a"]}})", false,
     R"("invalid args `state` for command `save_athletes`: invalid type: string \"a\", expected struct AthleteRecord")"},
    {"photo_without_id", "save_athlete_photo", R"({"sourcePath":"/x.png"})", false,
     R"("invalid args `athleteId` for command `save_athlete_photo`: command save_athlete_photo missing required key athleteId")"},
    {"photo_without_source", "save_athlete_photo", R"({"athleteId":"a1"})", false,
     R"("invalid args `sourcePath` for command `save_athlete_photo`: command save_athlete_photo missing required key sourcePath")"},
    {"logo_not_chosen", "save_athlete_club_logo",
     R"({"athleteId":"a1","sourcePath":"/nowhere/x.gif"})", false,
     R"("Could not read the selected image: it was not chosen in the file dialog.")"},
    {"delete_without_id", "delete_athlete_club_logo", "{}", false,
     R"("invalid args `athleteId` for command `delete_athlete_club_logo`: command delete_athlete_club_logo missing required key athleteId")"},
    {"delete_without_photo", "delete_athlete_photo", R"({"athleteId":"a1"})", true, "null"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AthleteCommands, ::testing::ValuesIn(call_cases),
                         testing_support::case_name);

TEST(Athletes, SavedRosterComesBackThroughTheDispatcher) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const json state = json(athlete::to_json(sample_roster()));
  ASSERT_TRUE(shell.call(table, "save_athletes", {{"state", state}}).resolved);
  const auto loaded = shell.call(table, "load_athletes");
  ASSERT_TRUE(loaded.resolved);
  EXPECT_EQ(loaded.value, state);
}

TEST(Athletes, CorruptRosterFailsTheLoadAndStays) {
  TestShell shell;
  ASSERT_TRUE(athlete::save_athletes(shell.app, sample_roster()));
  const std::string whole = read_file(roster_file(shell));
  const std::string half = whole.substr(0, whole.size() / 2);
  write_file(roster_file(shell), half);
  auto state = athlete::load_athletes(shell.app);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().message.rfind("Could not read athlete data: EOF while parsing", 0), 0u);
  EXPECT_EQ(read_file(roster_file(shell)), half);
}

class AthletePhotos : public ::testing::TestWithParam<testing_support::ImageCase> {};

TEST_P(AthletePhotos, AreCheckedByTheirSignature) {
  TestShell shell;
  write_file(photos_dir(shell) / "a1.jpg", "earlier photo");
  write_file(photos_dir(shell) / "a10.jpg", "another athlete");
  const auto table = composition::build_command_table();
  testing_support::expect_image_case(GetParam(), shell.dir.path(), photos_dir(shell), "a1",
                                     {"a10.jpg"}, [&](const std::string& source) {
                                       shell.app.grant_file_access(source);
                                       return shell.call(
                                           table, "save_athlete_photo",
                                           {{"athleteId", "a1"}, {"sourcePath", source}});
                                     });
}

INSTANTIATE_TEST_SUITE_P(Cases, AthletePhotos, ::testing::ValuesIn(testing_support::image_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Athletes, ClubLogosLiveBesideThePhotos) {
  TestShell shell;
  const auto logo = shell.dir.path() / "crest.webp";
  const std::string bytes = testing_support::make_picture(logo, "webp");
  write_file(photos_dir(shell) / "a1.png", "the photo stays");
  write_file(logos_dir(shell) / "a1.png.quorvane-athlete-tmp", "left by a failed store");
  const auto table = composition::build_command_table();
  shell.app.grant_file_access(logo);

  const auto stored = shell.call(table, "save_athlete_club_logo",
                                 {{"athleteId", "a1"}, {"sourcePath", logo.string()}});
  ASSERT_TRUE(stored.resolved) << stored.value.dump();
  EXPECT_EQ(stored.value, (logos_dir(shell) / "a1.webp").string());
  EXPECT_EQ(names_in(logos_dir(shell)), std::vector<std::string>{"a1.webp"});
  EXPECT_EQ(read_file(logos_dir(shell) / "a1.webp"), bytes);

  ASSERT_TRUE(shell.call(table, "delete_athlete_club_logo", {{"athleteId", "a1"}}).resolved);
  EXPECT_TRUE(names_in(logos_dir(shell)).empty());
  EXPECT_EQ(names_in(photos_dir(shell)), std::vector<std::string>{"a1.png"});
}

TEST(Athletes, DeletingAPhotoRemovesOnlyThatAthletesFiles) {
  TestShell shell;
  write_file(photos_dir(shell) / "a1.png", "photo");
  write_file(photos_dir(shell) / "a1.jpg.quorvane-athlete-tmp", "leftover");
  write_file(photos_dir(shell) / "a10.jpg", "another athlete");
  write_file(photos_dir(shell) / "a1", "no dot: not an image of a1");
  std::filesystem::create_directories(photos_dir(shell) / "a1.dir");
  ASSERT_TRUE(
      shell.call(composition::build_command_table(), "delete_athlete_photo", {{"athleteId", "a1"}})
          .resolved);
  EXPECT_EQ(names_in(photos_dir(shell)), (std::vector<std::string>{"a1", "a1.dir", "a10.jpg"}));
}

// The page names the file, but only one the user chose in this run, or one of the data
// directory, is taken.
TEST(Athletes, ImagesComeOnlyFromTheUsersChoice) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto outside = shell.dir.path() / "elsewhere" / "x.png";
  testing_support::make_picture(outside, "png");
  const auto inside = shell.dir.path() / "data" / "imported" / "y.png";
  testing_support::make_picture(inside, "png");
  const auto commands = {"save_athlete_photo", "save_athlete_club_logo"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    for (const auto& refused : {outside, shell.dir.path() / "data" / ".." / "elsewhere" / "x.png",
                                std::filesystem::path("elsewhere/x.png")}) {
      const auto answer =
          shell.call(table, command, {{"athleteId", "a1"}, {"sourcePath", refused}});
      EXPECT_FALSE(answer.resolved) << refused;
      EXPECT_EQ(answer.value, std::string(base::image_file::not_chosen_text)) << refused;
    }
    EXPECT_TRUE(shell.call(table, command, {{"athleteId", "a1"}, {"sourcePath", inside.string()}})
                    .resolved);
  }
  shell.app.grant_file_access(outside);
  for (const char* command : commands) {
    EXPECT_TRUE(shell.call(table, command, {{"athleteId", "a2"}, {"sourcePath", outside.string()}})
                    .resolved)
        << command;
  }
}

// Ids that are not one plain component without a dot never reach the file system.
class AthleteImageIds : public ::testing::TestWithParam<std::string> {};

TEST_P(AthleteImageIds, AreRefusedByEveryImageCommand) {
  TestShell shell;
  const auto png = shell.dir.path() / "x.png";
  testing_support::make_picture(png, "png");
  write_file(photos_dir(shell) / "a.b.png", "a dotted neighbour");
  write_file(photos_dir(shell) / "..png", "odd name");
  write_file(athletes_dir(shell) / "photos.png", "beside the directory");
  write_file(shell.dir.path() / "outside.png", "outside the data directory");
  const auto before = snapshot(shell.dir.path());
  const auto table = composition::build_command_table();
  const std::string id =
      GetParam() == "ABSOLUTE" ? (shell.dir.path() / "outside").string() : GetParam();

  for (const char* command : {"save_athlete_photo", "save_athlete_club_logo"}) {
    const auto answer =
        shell.call(table, command, {{"athleteId", id}, {"sourcePath", png.string()}});
    EXPECT_FALSE(answer.resolved) << command;
    EXPECT_EQ(answer.value, "This athlete id is not valid.") << command;
  }
  for (const char* command : {"delete_athlete_photo", "delete_athlete_club_logo"}) {
    const auto answer = shell.call(table, command, {{"athleteId", id}});
    EXPECT_FALSE(answer.resolved) << command;
    EXPECT_EQ(answer.value, "This athlete id is not valid.") << command;
  }
  EXPECT_EQ(snapshot(shell.dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, AthleteImageIds,
                         ::testing::ValuesIn(std::vector<std::string>{
                             "", ".", "..", "a/b", "../photos", "a\\b", "ABSOLUTE", "a.b",
                             "athlete.", std::string("a\0b", 3)}));

TEST(Athletes, DirectoryFailures) {
  testing_support::FakeApp unresolved{""};
  auto state = athlete::load_athletes(unresolved);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().message,
            "Could not resolve application data directory: no home directory");

  TestShell shell;
  write_file(athletes_dir(shell), "a file where the directory goes");
  const auto table = composition::build_command_table();
  const auto expect_prefix = [&](const char* command, json args, const std::string& prefix) {
    const auto answer = shell.call(table, command, std::move(args));
    ASSERT_FALSE(answer.resolved);
    EXPECT_EQ(answer.value.get<std::string>().rfind(prefix, 0), 0u) << answer.value.dump();
  };
  expect_prefix("load_athletes", json::object(),
                "Could not create the Athletes directory " + athletes_dir(shell).string() + ": ");
  expect_prefix("save_athletes", {{"state", json::object()}},
                "Could not create the Athletes directory " + athletes_dir(shell).string() + ": ");
  expect_prefix(
      "delete_athlete_photo", {{"athleteId", "a1"}},
      "Could not create the Athletes photos directory " + photos_dir(shell).string() + ": ");
  expect_prefix(
      "delete_athlete_club_logo", {{"athleteId", "a1"}},
      "Could not create the Athletes club-logos directory " + logos_dir(shell).string() + ": ");
}

}  // namespace
