/*
 * Keeps the user's profile as one JSON file in the application data directory and copies a chosen
 * picture into its "Profile" folder. read_profile_file_state is the one definition of the accepted
 * JSON: loading, saving and the command argument are all given it, so a field added there must
 * also be added to to_json. Saving an avatar only returns the stored path. profile.json doesn't
 * refer to the new picture until save_profile_state is called with a state that carries that path.
 */
#include "profile/profile.hpp"

#include <array>
#include <string_view>
#include <system_error>

#include "app/app_handle.hpp"
#include "app/build_settings.hpp"
#include "base/leftovers.hpp"
#include "base/state_file.hpp"
#include "base/utf8.hpp"

namespace profile {

using nlohmann::ordered_json;

namespace {

// Paths and system messages are appended straight after these texts, so the trailing spaces and
// colons are part of them.
constexpr base::image_file::StoreTexts avatar_texts{
    "Could not create the Profile directory ",
    "Could not read the Profile directory: ", "Could not save profile photo: "};

}  // namespace

std::string default_first_name() { return app::build_settings::default_first_name; }
std::string default_last_name() { return app::build_settings::default_last_name; }
std::string default_language() { return "en"; }

// Starts from a default ProfileFileState, so a field the callback isn't run for keeps its default.
// The callback receives the position of the key in keys: "language" is entry 3 and lands in case
// 3. A new field therefore needs a key, a flag and a case at the same position.
ProfileFileState read_profile_file_state(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 5> keys{"firstName", "lastName", "avatarPath",
                                                        "language", "languageSelected"};
  ProfileFileState state;
  base::json::read_fields(in, "struct ProfileFileState", keys, {false, false, false, false, false},
                          [&](std::size_t field) {
                            switch (field) {
                              case 0:
                                state.first_name = in.text();
                                break;
                              case 1:
                                state.last_name = in.text();
                                break;
                              case 2:
                                state.avatar_path = in.optional_text();
                                break;
                              case 3:
                                state.language = in.text();
                                break;
                              case 4:
                                state.language_selected = in.boolean();
                                break;
                            }
                          });
  return state;
}

ordered_json to_json(const ProfileFileState& state) {
  ordered_json out = ordered_json::object();
  out["firstName"] = state.first_name;
  out["lastName"] = state.last_name;
  // A missing avatar is written as an explicit null instead of being left out, so the object has
  // the same five keys whatever the state holds.
  out["avatarPath"] = state.avatar_path ? ordered_json(*state.avatar_path) : ordered_json();
  out["language"] = state.language;
  out["languageSelected"] = state.language_selected;
  return out;
}

// Errors of the directory lookup are passed on as they are, while save_profile_avatar puts its own
// text in front of them.
base::Result<std::filesystem::path> profile_state_path(const app::AppHandle& app) {
  auto dir = app::ensure_app_data_dir(app);
  if (!dir) return dir.error();
  return *dir / "profile.json";
}

base::Result<ProfileFileState> load_profile_state(const app::AppHandle& app) {
  auto file = profile_state_path(app);
  if (!file) return file.error();
  return base::state_file::load<ProfileFileState>(*file, read_profile_file_state,
                                                  "Could not read profile data: ");
}

base::Result<void> save_profile_state(const app::AppHandle& app, const ProfileFileState& state) {
  auto file = profile_state_path(app);
  if (!file) return file.error();
  return base::state_file::save<ProfileFileState>(*file, to_json(state), read_profile_file_state,
                                                  "Could not save profile data: ");
}

base::Result<std::string> save_avatar_file(const std::filesystem::path& dir,
                                           const base::image_file::ChosenImage& image) {
  // The stem "avatar" and this suffix make up the temporary name that remove_unfinished_writes
  // looks for, so the two places must change together.
  auto stored =
      base::image_file::store_image(dir, "avatar", image, ".quorvane-avatar-tmp", avatar_texts);
  if (!stored) return stored.error();
  // The path goes back to the caller as JSON text, and nlohmann::json throws when it serialises a
  // string that isn't valid UTF-8.
  return base::to_valid_utf8(stored->string());
}

base::Result<std::string> save_profile_avatar(const app::AppHandle& app,
                                              const std::string& source_path) {
  auto data_dir = app.app_data_dir();
  if (!data_dir) {
    return base::fail("Could not resolve application data directory: " + data_dir.error().message);
  }
  const auto dir = *data_dir / "Profile";
  std::error_code ec;
  // An existing directory isn't an error here, so later saves pass too. The return value would be
  // false in that case, which is why ec is tested instead.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    return base::fail(std::string(avatar_texts.create_failed) + dir.string() + ": " + ec.message());
  }
  // Tested before the read, so a path that wasn't chosen is refused without this function opening
  // it.
  if (!app::is_chosen_file(app, source_path)) {
    return base::fail(std::string(base::image_file::not_chosen_text));
  }
  auto image = base::image_file::read_chosen_image(source_path);
  if (!image) return image.error();
  return save_avatar_file(dir, *image);
}

void register_commands(app::CommandTable& table) {
  table.add(app::make_command("load_profile_state", app::Mode::Sync,
                              [](app::CommandContext& ctx) -> base::Result<ordered_json> {
                                auto state = load_profile_state(ctx.app);
                                if (!state) return state.error();
                                return to_json(*state);
                              }));
  table.add(app::make_command(
      "save_profile_state", app::Mode::Sync,
      [](app::CommandContext& ctx, ProfileFileState state) {
        return save_profile_state(ctx.app, state);
      },
      app::arg::record<ProfileFileState>("state", [](const nlohmann::json& value) {
        return base::json::read_argument<ProfileFileState>(value, read_profile_file_state);
      })));
  table.add(app::make_command(
      "save_profile_avatar", app::Mode::Sync,
      [](app::CommandContext& ctx, std::string source_path) {
        return save_profile_avatar(ctx.app, source_path);
      },
      app::arg::text("sourcePath")));
}

// Compares whole names, so finished files such as "profile.json" or "avatar.png" stay. It must not
// run while a save is under way, because the temporary file of that save has the same name as a
// leftover.
void remove_unfinished_writes(const std::filesystem::path& data_dir) {
  namespace lo = base::leftovers;
  lo::remove_files(data_dir, [](std::string_view name) { return name == "profile.json.tmp"; });
  lo::remove_files(data_dir / "Profile",
                   [](std::string_view name) { return name == "avatar.quorvane-avatar-tmp"; });
}

}  // namespace profile
