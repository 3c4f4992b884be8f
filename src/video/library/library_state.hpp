#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "base/result.hpp"
#include "base/strict_json.hpp"

// The folder tree and the pinned quick folders, kept as given in library.json.
namespace video::library_state {

struct FolderRecord {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;
  std::string created_at;
  std::int64_t sort_order = 0;
};

struct PinFolderRecord {
  std::string id;
  std::string name;
  std::string created_at;
};

struct LibraryFileState {
  std::vector<FolderRecord> folders;
  std::vector<PinFolderRecord> pin_folders;
  bool has_initialized_default_folder = false;
};

LibraryFileState read_library_file_state(base::json::Reader& in);
nlohmann::ordered_json to_json(const LibraryFileState& state);

base::Result<std::filesystem::path> library_state_path(const app::AppHandle& app);
base::Result<LibraryFileState> load_library_state(const app::AppHandle& app);
base::Result<void> save_library_state(const app::AppHandle& app, LibraryFileState state);

void register_commands(app::CommandTable& table);

}  // namespace video::library_state
