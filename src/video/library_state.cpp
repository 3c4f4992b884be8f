/*
 * Converts the library's folders and pin folders between structs and the JSON record
 * "library.json", and offers loading and saving as commands. Loading runs from the path through
 * read_library_file_state to the struct, and the command turns that into JSON again for its
 * answer; saving goes the other way through to_json. No state is kept here between calls. The keys
 * are spelled out separately in the readers and in to_json, so a change to one side has to be made
 * on the other.
 */
#include "video/library_state.hpp"

namespace video::library_state {

using app::record::Node;
using app::record::ObjectReader;
using nlohmann::ordered_json;

namespace {

// The results of the single field calls are not looked at; whether the record was good is learned
// from finish(), so that call has to come after the last field and before the folder is returned.
app::Result<FolderRecord> read_folder(const Node& node) {
  ObjectReader r(node, "struct FolderRecord");
  FolderRecord folder;
  r.required("id", folder.id);
  r.required("name", folder.name);
  r.optional("parentId", folder.parent_id);
  r.required("createdAt", folder.created_at);
  r.defaulted("sortOrder", folder.sort_order);
  if (auto done = r.finish(); !done) return done.error();
  return folder;
}

app::Result<PinFolderRecord> read_pin_folder(const Node& node) {
  ObjectReader r(node, "struct PinFolderRecord");
  PinFolderRecord pin;
  r.required("id", pin.id);
  r.required("name", pin.name);
  r.required("createdAt", pin.created_at);
  if (auto done = r.finish(); !done) return done.error();
  return pin;
}

}  // namespace

app::Result<LibraryFileState> read_library_file_state(const Node& node) {
  ObjectReader r(node, "struct LibraryFileState");
  LibraryFileState state;
  // Each element goes through its own reader, so one folder or pin folder is checked by the same
  // rules wherever the list comes from.
  r.records("folders", state.folders, read_folder, true);
  r.records("pinFolders", state.pin_folders, read_pin_folder, false);
  r.defaulted("hasInitializedDefaultFolder", state.has_initialized_default_folder);
  if (auto done = r.finish(); !done) return done.error();
  return state;
}

ordered_json to_json(const LibraryFileState& state) {
  // Starting from array() rather than a default value makes an empty list come out as [] and not
  // as null.
  ordered_json folders = ordered_json::array();
  for (const auto& f : state.folders) {
    // The "parentId" key is written even for a folder without a parent, with null as its value.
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
  // ordered_json keeps the order of insertion, so the keys come out in the order they are assigned
  // here.
  ordered_json out = ordered_json::object();
  out["folders"] = std::move(folders);
  out["pinFolders"] = std::move(pins);
  out["hasInitializedDefaultFolder"] = state.has_initialized_default_folder;
  return out;
}

app::Result<std::filesystem::path> library_state_path(const app::AppHandle& app) {
  auto dir = app::ensure_app_data_dir(app);
  if (!dir) return dir.error();
  return *dir / "library.json";
}

app::Result<LibraryFileState> load_library_state(const app::AppHandle& app) {
  auto file = library_state_path(app);
  if (!file) return file.error();
  return app::record::load_state_record<LibraryFileState>(*file, read_library_file_state,
                                                          "Could not read Library data: ");
}

// The record is built from the argument alone and nothing is merged in from the file: a folder the
// caller leaves out is not in the record that is saved.
app::Result<void> save_library_state(const app::AppHandle& app, LibraryFileState state) {
  auto file = library_state_path(app);
  if (!file) return file.error();
  return app::record::save_state_record(*file, to_json(state), "Could not save Library data: ");
}

void register_commands(app::CommandTable& table) {
  table.add(app::make_command("load_library_state", app::Mode::Sync,
                              [](app::CommandContext& ctx) -> app::Result<ordered_json> {
                                auto state = load_library_state(ctx.app);
                                if (!state) return state.error();
                                return to_json(*state);
                              }));
  // The argument passes through the reader that also checks the file, so a state from the page has
  // to meet the same rules as one loaded from disk.
  table.add(app::make_command(
      "save_library_state", app::Mode::Sync,
      [](app::CommandContext& ctx, LibraryFileState state) {
        return save_library_state(ctx.app, std::move(state));
      },
      app::arg::record<LibraryFileState>(
          "state", app::record::argument_reader<LibraryFileState>(read_library_file_state))));
}

}  // namespace video::library_state
