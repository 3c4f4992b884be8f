/*
 * Keeps the athlete roster as one JSON file, and photos and club logos as image files named after
 * the athlete's id, under the "Athletes" folder of the application data directory. The page
 * reaches them through registered commands, which resolve the folder, check the arguments and hand
 * over to the load, save and image functions. Roster and images are separate: storing or deleting
 * an image does not touch the roster, so the page has to save the changed path itself. Cleanup
 * after an interrupted run relies on the temporary names used when writing.
 */
#include "athlete/athlete.hpp"

#include <array>
#include <string_view>
#include <system_error>

#include "app/app_handle.hpp"
#include "base/image_file.hpp"
#include "base/leftovers.hpp"
#include "base/safe_path.hpp"
#include "base/state_file.hpp"
#include "base/utf8.hpp"

namespace athlete {

using nlohmann::ordered_json;

namespace {

// Ends with a space because the folder path is appended directly. Shared by the image texts and
// athlete_photos_dir so that both report this failure alike.
constexpr std::string_view photos_create_failed = "Could not create the Athletes photos directory ";

constexpr base::image_file::StoreTexts image_texts{
    photos_create_failed,
    "Could not read the Athletes photos directory: ", "Could not save athlete photo: "};

// The position of a key ties three things together: its name in `keys`, its flag in `required` and
// its case in the switch. A new field has to be added at the same index in all of them, and to
// to_json as well.
AthleteRecord read_athlete(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 14> keys{
      "id",        "firstName",    "lastName", "position", "shirtNumber",     "photoPath",
      "clubName",  "clubLogoPath", "favorite", "sport",    "affiliationType", "email",
      "createdAt", "updatedAt"};
  // True for id, both names, position, shirt number and the two times. The other seven keep their
  // defaults when absent: no value, or false for `favorite`.
  static constexpr std::array<bool, 14> required{true,  true,  true,  true,  true,  false, false,
                                                 false, false, false, false, false, true,  true};
  AthleteRecord a;
  base::json::read_fields(in, "struct AthleteRecord", keys, required, [&](std::size_t field) {
    switch (field) {
      case 0:
        a.id = in.text();
        break;
      case 1:
        a.first_name = in.text();
        break;
      case 2:
        a.last_name = in.text();
        break;
      case 3:
        a.position = in.text();
        break;
      case 4:
        a.shirt_number = in.text();
        break;
      case 5:
        a.photo_path = in.optional_text();
        break;
      case 6:
        a.club_name = in.optional_text();
        break;
      case 7:
        a.club_logo_path = in.optional_text();
        break;
      case 8:
        a.favorite = in.boolean();
        break;
      case 9:
        a.sport = in.optional_text();
        break;
      case 10:
        a.affiliation_type = in.optional_text();
        break;
      case 11:
        a.email = in.optional_text();
        break;
      case 12:
        a.created_at = in.text();
        break;
      case 13:
        a.updated_at = in.text();
        break;
    }
  });
  return a;
}

// An absent value is written as null instead of being left out, so each record carries all
// fourteen keys.
ordered_json text_or_null(const std::optional<std::string>& value) {
  return value ? ordered_json(*value) : ordered_json();
}

// <data dir>/Athletes[/sub], created with its parents.
base::Result<std::filesystem::path> athletes_dir(const app::AppHandle& app, const char* sub,
                                                 std::string_view create_failed) {
  auto data_dir = app.app_data_dir();
  if (!data_dir) {
    return base::fail("Could not resolve application data directory: " + data_dir.error().message);
  }
  auto dir = *data_dir / "Athletes";
  // A null `sub` stands for the "Athletes" folder itself, where the roster file lies.
  if (sub != nullptr) dir /= sub;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The error code decides, not the return value, because create_directories also returns false
  // when the folder already exists.
  if (ec) return base::fail(std::string(create_failed) + dir.string() + ": " + ec.message());
  return dir;
}

}  // namespace

// The only key is optional, so an object without "athletes" reads as an empty roster. The same
// reader serves the stored file and the argument of the save command, which keeps both under the
// same rules.
AthleteFileState read_athlete_file_state(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 1> keys{"athletes"};
  AthleteFileState state;
  base::json::read_fields(in, "struct AthleteFileState", keys, {false}, [&](std::size_t) {
    in.read_array("a sequence", [&] { state.athletes.push_back(read_athlete(in)); });
  });
  return state;
}

// The key names must match those in read_athlete, or a saved roster could not be read back.
// ordered_json keeps the keys in the order they are set here, and the result serves both the file
// and the answer to the page.
ordered_json to_json(const AthleteFileState& state) {
  ordered_json athletes = ordered_json::array();
  for (const auto& a : state.athletes) {
    ordered_json record = ordered_json::object();
    record["id"] = a.id;
    record["firstName"] = a.first_name;
    record["lastName"] = a.last_name;
    record["position"] = a.position;
    record["shirtNumber"] = a.shirt_number;
    record["photoPath"] = text_or_null(a.photo_path);
    record["clubName"] = text_or_null(a.club_name);
    record["clubLogoPath"] = text_or_null(a.club_logo_path);
    record["favorite"] = a.favorite;
    record["sport"] = text_or_null(a.sport);
    record["affiliationType"] = text_or_null(a.affiliation_type);
    record["email"] = text_or_null(a.email);
    record["createdAt"] = a.created_at;
    record["updatedAt"] = a.updated_at;
    athletes.push_back(std::move(record));
  }
  ordered_json out = ordered_json::object();
  out["athletes"] = std::move(athletes);
  return out;
}

// Creates the folder on the way, so even a load on a fresh data directory leaves an "Athletes"
// folder behind.
base::Result<std::filesystem::path> athletes_state_path(const app::AppHandle& app) {
  auto dir = athletes_dir(app, nullptr, "Could not create the Athletes directory ");
  if (!dir) return dir.error();
  return *dir / "athletes.json";
}

base::Result<std::filesystem::path> athlete_photos_dir(const app::AppHandle& app) {
  return athletes_dir(app, "photos", photos_create_failed);
}

base::Result<std::filesystem::path> athlete_club_logos_dir(const app::AppHandle& app) {
  return athletes_dir(app, "club-logos", "Could not create the Athletes club-logos directory ");
}

base::Result<AthleteFileState> load_athletes(const app::AppHandle& app) {
  auto file = athletes_state_path(app);
  if (!file) return file.error();
  return base::state_file::load<AthleteFileState>(*file, read_athlete_file_state,
                                                  "Could not read athlete data: ");
}

// The folder exists by the time of the write because athletes_state_path has just created it; if
// that fails, nothing is written.
base::Result<void> save_athletes(const app::AppHandle& app, const AthleteFileState& state) {
  auto file = athletes_state_path(app);
  if (!file) return file.error();
  return base::state_file::save<AthleteFileState>(*file, to_json(state), read_athlete_file_state,
                                                  "Could not save athlete data: ");
}

base::Result<void> check_image_id(const std::string& athlete_id) {
  // With dots allowed, athlete "a.b" would own "a.b.png", which the prefix "a." of athlete "a"
  // also matches, so deleting one image would take the other. The dot test refuses ".." as well.
  if (!base::is_plain_component(athlete_id) || athlete_id.find('.') != std::string::npos) {
    return base::fail("This athlete id is not valid.");
  }
  return {};
}

// Works for photos and club logos alike, since `dir` decides where the image goes. The id is
// checked before the source is read, because it becomes part of the stored file's name.
base::Result<std::string> save_photo_file(const std::filesystem::path& source,
                                          const std::filesystem::path& dir,
                                          const std::string& athlete_id) {
  if (auto id = check_image_id(athlete_id); !id) return id.error();
  auto image = base::image_file::read_chosen_image(source);
  if (!image) return image.error();
  // The temporary suffix must stay the same as the one in remove_unfinished_writes, or leftovers
  // of an interrupted store would no longer be found.
  auto stored =
      base::image_file::store_image(dir, athlete_id, *image, ".quorvane-athlete-tmp", image_texts);
  if (!stored) return stored.error();
  // Linux file names may hold any bytes, while the page needs valid text, so the returned path can
  // differ from the real one where bytes had to be replaced.
  return base::to_valid_utf8(stored->string());
}

// Takes the id without a file extension, so the folder has to be listed to find the images; that
// is why the text for a failed listing is passed on.
base::Result<void> remove_photo_file(const std::filesystem::path& dir,
                                     const std::string& athlete_id) {
  if (auto id = check_image_id(athlete_id); !id) return id.error();
  return base::image_file::remove_images(dir, athlete_id, image_texts.list_failed);
}

namespace {

using DirOf = base::Result<std::filesystem::path> (*)(const app::AppHandle&);

// Adds a save and a delete command for one kind of image: "photo" gives "save_athlete_photo" and
// "delete_athlete_photo". The handlers hold `dir_of` by value because they run long after this
// function has returned.
void add_image_commands(app::CommandTable& table, const std::string& noun, DirOf dir_of) {
  table.add(app::make_command(
      "save_athlete_" + noun, app::Mode::Sync,
      [dir_of](app::CommandContext& ctx, std::string athlete_id,
               std::string source_path) -> base::Result<std::string> {
        auto dir = dir_of(ctx.app);
        if (!dir) return dir.error();
        // save_photo_file checks the id again; testing it here makes a bad id the reported error
        // even when the file was not chosen either.
        if (auto id = check_image_id(athlete_id); !id) return id.error();
        // The path comes from the page, so it must be a file that counts as chosen before it is
        // read; otherwise the page could have any readable image copied.
        if (!app::is_chosen_file(ctx.app, source_path)) {
          return base::fail(std::string(base::image_file::not_chosen_text));
        }
        return save_photo_file(source_path, *dir, athlete_id);
      },
      app::arg::text("athleteId"), app::arg::text("sourcePath")));
  // Removes image files only; a path to them in the roster stays until the page saves the athletes
  // again.
  table.add(app::make_command(
      "delete_athlete_" + noun, app::Mode::Sync,
      [dir_of](app::CommandContext& ctx, std::string athlete_id) -> base::Result<void> {
        auto dir = dir_of(ctx.app);
        if (!dir) return dir.error();
        return remove_photo_file(*dir, athlete_id);
      },
      app::arg::text("athleteId")));
}

}  // namespace

void register_commands(app::CommandTable& table) {
  table.add(app::make_command("load_athletes", app::Mode::Sync,
                              [](app::CommandContext& ctx) -> base::Result<ordered_json> {
                                auto state = load_athletes(ctx.app);
                                if (!state) return state.error();
                                return to_json(*state);
                              }));
  table.add(app::make_command(
      "save_athletes", app::Mode::Sync,
      [](app::CommandContext& ctx, AthleteFileState state) {
        return save_athletes(ctx.app, state);
      },
      app::arg::record<AthleteFileState>("state", [](const nlohmann::json& value) {
        return base::json::read_argument<AthleteFileState>(value, read_athlete_file_state);
      })));
  add_image_commands(table, "photo", athlete_photos_dir);
  add_image_commands(table, "club_logo", athlete_club_logos_dir);
}

// Belongs before the first save of a run: a write in progress uses the same temporary names, and
// its file would be removed too.
void remove_unfinished_writes(const std::filesystem::path& data_dir) {
  namespace lo = base::leftovers;
  // Built from `data_dir` directly and not through athletes_dir, so cleaning up creates no
  // folders.
  const auto dir = data_dir / "Athletes";
  lo::remove_files(dir, [](std::string_view name) { return name == "athletes.json.tmp"; });
  const auto is_image_temporary = [](std::string_view name) {
    // "7.quorvane-athlete-tmp" is removed and "7.png" stays; a file named by the suffix alone has
    // an empty stem and is kept, as no athlete id could have produced it.
    return lo::has_form(name, "", ".quorvane-athlete-tmp",
                        [](std::string_view stem) { return !stem.empty(); });
  };
  lo::remove_files(dir / "photos", is_image_temporary);
  lo::remove_files(dir / "club-logos", is_image_temporary);
}

}  // namespace athlete
