#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "base/image_file.hpp"
#include "base/result.hpp"
#include "base/strict_json.hpp"

// The local user's name, avatar and interface language, kept in profile.json.
namespace profile {

std::string default_first_name();
std::string default_last_name();
std::string default_language();

struct ProfileFileState {
  std::string first_name = default_first_name();
  std::string last_name = default_last_name();
  std::optional<std::string> avatar_path;
  std::string language = default_language();
  bool language_selected = false;
};

ProfileFileState read_profile_file_state(base::json::Reader& in);
nlohmann::ordered_json to_json(const ProfileFileState& state);

base::Result<std::filesystem::path> profile_state_path(const app::AppHandle& app);
base::Result<ProfileFileState> load_profile_state(const app::AppHandle& app);
base::Result<void> save_profile_state(const app::AppHandle& app, const ProfileFileState& state);

// Stores the picture as "avatar.<ext>" in the Profile directory, replacing earlier ones.
base::Result<std::string> save_avatar_file(const std::filesystem::path& dir,
                                           const base::image_file::ChosenImage& image);
base::Result<std::string> save_profile_avatar(const app::AppHandle& app,
                                              const std::string& source_path);

void register_commands(app::CommandTable& table);

// Removes what only an unfinished write of an earlier run can have left under the data
// directory: "profile.json.tmp" and "Profile/avatar.quorvane-avatar-tmp".
void remove_unfinished_writes(const std::filesystem::path& data_dir);

}  // namespace profile
