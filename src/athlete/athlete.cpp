#include "athlete/athlete.hpp"

#include <system_error>

#include "app/image_file.hpp"
#include "app/safe_path.hpp"
#include "app/utf8.hpp"

namespace athlete {

using app::record::Node;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view photos_create_failed = "Could not create the Athletes photos directory ";

constexpr app::image_file::StoreTexts image_texts{
    photos_create_failed,
    "Could not read the Athletes photos directory: ", "Could not save athlete photo: "};

app::Result<AthleteRecord> read_athlete(const Node& node) {
  app::record::ObjectReader r(node, "struct AthleteRecord");
  AthleteRecord a;
  r.required("id", a.id);
  r.required("firstName", a.first_name);
  r.required("lastName", a.last_name);
  r.required("position", a.position);
  r.required("shirtNumber", a.shirt_number);
  r.optional("photoPath", a.photo_path);
  r.optional("clubName", a.club_name);
  r.optional("clubLogoPath", a.club_logo_path);
  r.defaulted("favorite", a.favorite);
  r.optional("sport", a.sport);
  r.optional("affiliationType", a.affiliation_type);
  r.optional("email", a.email);
  r.required("createdAt", a.created_at);
  r.required("updatedAt", a.updated_at);
  if (auto done = r.finish(); !done) return done.error();
  return a;
}

ordered_json text_or_null(const std::optional<std::string>& value) {
  return value ? ordered_json(*value) : ordered_json();
}

// <data dir>/Athletes[/sub], created with its parents.
app::Result<std::filesystem::path> athletes_dir(const app::AppHandle& app, const char* sub,
                                                std::string_view create_failed) {
  auto data_dir = app.app_data_dir();
  if (!data_dir) {
    return app::fail("Could not resolve application data directory: " + data_dir.error().message);
  }
  auto dir = *data_dir / "Athletes";
  if (sub != nullptr) dir /= sub;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return app::fail(std::string(create_failed) + dir.string() + ": " + ec.message());
  return dir;
}

}  // namespace

app::Result<AthleteFileState> read_athlete_file_state(const Node& node) {
  app::record::ObjectReader r(node, "struct AthleteFileState");
  AthleteFileState state;
  r.records("athletes", state.athletes, read_athlete, false);
  if (auto done = r.finish(); !done) return done.error();
  return state;
}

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

app::Result<std::filesystem::path> athletes_state_path(const app::AppHandle& app) {
  auto dir = athletes_dir(app, nullptr, "Could not create the Athletes directory ");
  if (!dir) return dir.error();
  return *dir / "athletes.json";
}

app::Result<std::filesystem::path> athlete_photos_dir(const app::AppHandle& app) {
  return athletes_dir(app, "photos", photos_create_failed);
}

app::Result<std::filesystem::path> athlete_club_logos_dir(const app::AppHandle& app) {
  return athletes_dir(app, "club-logos", "Could not create the Athletes club-logos directory ");
}

app::Result<AthleteFileState> load_athletes(const app::AppHandle& app) {
  auto file = athletes_state_path(app);
  if (!file) return file.error();
  return app::record::load_state_record<AthleteFileState>(*file, read_athlete_file_state,
                                                          "Could not read athlete data: ");
}

app::Result<void> save_athletes(const app::AppHandle& app, const AthleteFileState& state) {
  auto file = athletes_state_path(app);
  if (!file) return file.error();
  return app::record::save_state_record(*file, to_json(state), "Could not save athlete data: ");
}

app::Result<void> check_image_id(const std::string& athlete_id) {
  if (!app::is_plain_component(athlete_id) || athlete_id.find('.') != std::string::npos) {
    return app::fail("This athlete id is not valid.");
  }
  return {};
}

app::Result<std::string> save_photo_file(const std::filesystem::path& source,
                                         const std::filesystem::path& dir,
                                         const std::string& athlete_id) {
  if (auto id = check_image_id(athlete_id); !id) return id.error();
  auto image = app::image_file::read_chosen_image(source);
  if (!image) return image.error();
  auto stored =
      app::image_file::store_image(dir, athlete_id, *image, ".quorvane-athlete-tmp", image_texts);
  if (!stored) return stored.error();
  return app::to_valid_utf8(stored->string());
}

app::Result<void> remove_photo_file(const std::filesystem::path& dir,
                                    const std::string& athlete_id) {
  if (auto id = check_image_id(athlete_id); !id) return id.error();
  return app::image_file::remove_images(dir, athlete_id, image_texts.list_failed);
}

namespace {

using DirOf = app::Result<std::filesystem::path> (*)(const app::AppHandle&);

void add_image_commands(app::CommandTable& table, const std::string& noun, DirOf dir_of) {
  table.add(app::make_command(
      "save_athlete_" + noun, app::Mode::Sync,
      [dir_of](app::CommandContext& ctx, std::string athlete_id,
               std::string source_path) -> app::Result<std::string> {
        auto dir = dir_of(ctx.app);
        if (!dir) return dir.error();
        return save_photo_file(source_path, *dir, athlete_id);
      },
      app::arg::text("athleteId"), app::arg::text("sourcePath")));
  table.add(app::make_command(
      "delete_athlete_" + noun, app::Mode::Sync,
      [dir_of](app::CommandContext& ctx, std::string athlete_id) -> app::Result<void> {
        auto dir = dir_of(ctx.app);
        if (!dir) return dir.error();
        return remove_photo_file(*dir, athlete_id);
      },
      app::arg::text("athleteId")));
}

}  // namespace

void register_commands(app::CommandTable& table) {
  table.add(app::make_command("load_athletes", app::Mode::Sync,
                              [](app::CommandContext& ctx) -> app::Result<ordered_json> {
                                auto state = load_athletes(ctx.app);
                                if (!state) return state.error();
                                return to_json(*state);
                              }));
  table.add(app::make_command(
      "save_athletes", app::Mode::Sync,
      [](app::CommandContext& ctx, AthleteFileState state) {
        return save_athletes(ctx.app, state);
      },
      app::arg::record<AthleteFileState>(
          "state", app::record::argument_reader<AthleteFileState>(read_athlete_file_state))));
  add_image_commands(table, "photo", athlete_photos_dir);
  add_image_commands(table, "club_logo", athlete_club_logos_dir);
}

}  // namespace athlete
