#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "base/result.hpp"
#include "base/strict_json.hpp"

// The athlete roster (Athletes/athletes.json) and each athlete's photo and club logo,
// stored as given: the page owns ids, times and every check of names and numbers.
namespace athlete {

struct AthleteRecord {
  std::string id;
  std::string first_name;
  std::string last_name;
  std::string position;
  std::string shirt_number;
  std::optional<std::string> photo_path;
  std::optional<std::string> club_name;
  std::optional<std::string> club_logo_path;
  bool favorite = false;
  std::optional<std::string> sport;
  std::optional<std::string> affiliation_type;
  std::optional<std::string> email;
  std::string created_at;
  std::string updated_at;
};

struct AthleteFileState {
  std::vector<AthleteRecord> athletes;
};

AthleteFileState read_athlete_file_state(base::json::Reader& in);
nlohmann::ordered_json to_json(const AthleteFileState& state);

base::Result<std::filesystem::path> athletes_state_path(const app::AppHandle& app);
base::Result<std::filesystem::path> athlete_photos_dir(const app::AppHandle& app);
base::Result<std::filesystem::path> athlete_club_logos_dir(const app::AppHandle& app);

base::Result<AthleteFileState> load_athletes(const app::AppHandle& app);
base::Result<void> save_athletes(const app::AppHandle& app, const AthleteFileState& state);

// An athlete id names image files only as one plain component without a dot, so that
// one athlete's "<id>." prefix never matches another athlete's files.
base::Result<void> check_image_id(const std::string& athlete_id);

base::Result<std::string> save_photo_file(const std::filesystem::path& source,
                                          const std::filesystem::path& dir,
                                          const std::string& athlete_id);
base::Result<void> remove_photo_file(const std::filesystem::path& dir,
                                     const std::string& athlete_id);

void register_commands(app::CommandTable& table);

// Removes what only an unfinished write of an earlier run can have left under the data
// directory: "Athletes/athletes.json.tmp" and "<id>.quorvane-athlete-tmp" images in
// "Athletes/photos" and "Athletes/club-logos".
void remove_unfinished_writes(const std::filesystem::path& data_dir);

}  // namespace athlete
