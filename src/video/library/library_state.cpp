#include "video/library/library_state.hpp"

#include <array>
#include <string_view>

#include "base/state_file.hpp"

namespace video::library_state {

using nlohmann::ordered_json;

namespace {

FolderRecord read_folder(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 5> keys{"id", "name", "parentId", "createdAt",
                                                        "sortOrder"};
  FolderRecord folder;
  base::json::read_fields(in, "struct FolderRecord", keys, {true, true, false, true, false},
                          [&](std::size_t field) {
                            switch (field) {
                              case 0:
                                folder.id = in.text();
                                break;
                              case 1:
                                folder.name = in.text();
                                break;
                              case 2:
                                folder.parent_id = in.optional_text();
                                break;
                              case 3:
                                folder.created_at = in.text();
                                break;
                              case 4:
                                folder.sort_order = in.integer();
                                break;
                            }
                          });
  return folder;
}

PinFolderRecord read_pin_folder(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 3> keys{"id", "name", "createdAt"};
  PinFolderRecord pin;
  base::json::read_fields(in, "struct PinFolderRecord", keys, {true, true, true},
                          [&](std::size_t field) {
                            switch (field) {
                              case 0:
                                pin.id = in.text();
                                break;
                              case 1:
                                pin.name = in.text();
                                break;
                              case 2:
                                pin.created_at = in.text();
                                break;
                            }
                          });
  return pin;
}

}  // namespace

LibraryFileState read_library_file_state(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 3> keys{"folders", "pinFolders",
                                                        "hasInitializedDefaultFolder"};
  LibraryFileState state;
  base::json::read_fields(
      in, "struct LibraryFileState", keys, {true, false, false}, [&](std::size_t field) {
        switch (field) {
          case 0:
            in.read_array("a sequence", [&] { state.folders.push_back(read_folder(in)); });
            break;
          case 1:
            in.read_array("a sequence", [&] { state.pin_folders.push_back(read_pin_folder(in)); });
            break;
          case 2:
            state.has_initialized_default_folder = in.boolean();
            break;
        }
      });
  return state;
}

ordered_json to_json(const LibraryFileState& state) {
  ordered_json folders = ordered_json::array();
  for (const auto& f : state.folders) {
    folders.push_back({{"id", f.id},
                       {"name", f.name},
                       {"parentId", f.parent_id ? ordered_json(*f.parent_id) : ordered_json()},
                       {"createdAt", f.created_at},
                       {"sortOrder", f.sort_order}});
  }
  ordered_json pins = ordered_json::array();
  for (const auto& p : state.pin_folders) {
    pins.push_back({{"id", p.id}, {"name", p.name}, {"createdAt", p.created_at}});
  }
  ordered_json out = ordered_json::object();
  out["folders"] = std::move(folders);
  out["pinFolders"] = std::move(pins);
  out["hasInitializedDefaultFolder"] = state.has_initialized_default_folder;
  return out;
}

base::Result<std::filesystem::path> library_state_path(const app::AppHandle& app) {
  auto dir = app::ensure_app_data_dir(app);
  if (!dir) return dir.error();
  return *dir / "library.json";
}

base::Result<LibraryFileState> load_library_state(const app::AppHandle& app) {
  auto file = library_state_path(app);
  if (!file) return file.error();
  return base::state_file::load<LibraryFileState>(*file, read_library_file_state,
                                                  "Could not read Library data: ");
}

base::Result<void> save_library_state(const app::AppHandle& app, LibraryFileState state) {
  auto file = library_state_path(app);
  if (!file) return file.error();
  return base::state_file::save<LibraryFileState>(*file, to_json(state), read_library_file_state,
                                                  "Could not save Library data: ");
}

void register_commands(app::CommandTable& table) {
  table.add(app::make_command("load_library_state", app::Mode::Sync,
                              [](app::CommandContext& ctx) -> base::Result<ordered_json> {
                                auto state = load_library_state(ctx.app);
                                if (!state) return state.error();
                                return to_json(*state);
                              }));
  table.add(app::make_command(
      "save_library_state", app::Mode::Sync,
      [](app::CommandContext& ctx, LibraryFileState state) {
        return save_library_state(ctx.app, std::move(state));
      },
      app::arg::record<LibraryFileState>("state", [](const nlohmann::json& value) {
        return base::json::read_argument<LibraryFileState>(value, read_library_file_state);
      })));
}

}  // namespace video::library_state
