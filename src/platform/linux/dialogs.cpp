/*
 * Runs the page's open and save requests through GTK's native file chooser and settles each reply
 * with JSON. Both entry points meet in show, which first lets a scripted answer stand in for the
 * user, and otherwise sets up the chooser and returns while it is still on screen. The response
 * handler finishes the request later. Either way the chosen paths are granted to the page before
 * the reply is resolved, and the last folder used is kept in Studio for the next dialog.
 */
#include "platform/linux/dialogs.hpp"

#include <filesystem>
#include <string>

#include "base/file_patterns.hpp"
#include "platform/linux/dialog_folder.hpp"

namespace studio {

namespace {

using nlohmann::json;

std::string text_arg(const json& args, const char* key) {
  return args.is_object() && args.contains(key) && args[key].is_string()
             ? args[key].get<std::string>()
             : std::string();
}

bool flag_arg(const json& args, const char* key) {
  return args.is_object() && args.contains(key) && args[key].is_boolean() && args[key].get<bool>();
}

// Malformed filter entries and extensions are skipped, so a bad filter never stops the dialog from
// opening.
void add_filters(GtkFileChooser* chooser, const json& args) {
  if (!args.is_object() || !args.contains("filters") || !args["filters"].is_array()) return;
  for (const auto& entry : args["filters"]) {
    if (!entry.is_object() || !entry.contains("extensions") || !entry["extensions"].is_array()) {
      continue;
    }
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_arg(entry, "name").c_str());
    for (const auto& extension : entry["extensions"]) {
      if (!extension.is_string()) continue;
      const auto glob = base::any_case_extension_glob(extension.get<std::string>());
      if (!glob.empty()) gtk_file_filter_add_pattern(filter, glob.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// What a choice lets the page reach: an opened file or folder to read (and a folder's
// files to write), a save dialog's file to write.
void grant(Studio& studio, const std::string& path, bool open, bool directory) {
  if (!open) return studio.scope->allow_save_file(path);
  if (!directory) return studio.scope->allow_file(path);
  studio.scope->allow_directory(path);
  studio.scope->allow_save_folder(path);
}

// What the response handler needs after show has returned. It holds a share of the reply, but only
// a plain pointer to Studio, which must outlive the dialog.
struct DialogRun {
  Studio* studio;
  std::shared_ptr<PageReply> reply;
  bool open = true;
  bool multiple = false;
  bool directory = false;
};

// Empty when the file has no local path, which GIO reports as null; the caller skips such a
// choice.
std::string path_of(GFile* file) {
  gchar* path = g_file_get_path(file);
  std::string out = path != nullptr ? path : "";
  g_free(path);
  return out;
}

// The user's Videos folder (XDG user directories), "Videos" in the home folder when the
// session names none.
std::filesystem::path videos_folder() {
  const gchar* videos = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS);
  return videos != nullptr ? std::filesystem::path(videos)
                           : std::filesystem::path(g_get_home_dir()) / "Videos";
}

// Takes back ownership of the DialogRun that show released, so it is freed on every way out. Any
// response other than accept leaves the answer null.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRun> run(static_cast<DialogRun*>(data));
  json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    json paths = json::array();
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = files; item != nullptr; item = item->next) {
      const std::string path = path_of(G_FILE(item->data));
      if (path.empty()) continue;
      grant(*run->studio, path, run->open, run->directory);
      run->studio->last_dialog_folder = folder_of_choice(path, run->directory);
      paths.push_back(path);
    }
    g_slist_free_full(files, g_object_unref);
    if (run->multiple) {
      // With multiple set, an accepted dialog answers with a list even for one file: ["/v/a.mp4"],
      // where a single choice gives "/v/a.mp4".
      answer = paths;
    } else if (!paths.empty()) {
      answer = paths[0];
    }
  }
  run->reply->resolve(answer.dump());
  // Drops the reference show got when it created the dialog; nothing else here releases it.
  g_object_unref(dialog);
}

// An answer an end-to-end test scripted, taken as the user's choice.
bool answer_scripted(Studio& studio, const json& args, const std::shared_ptr<PageReply>& reply,
                     bool open) {
  // False means nothing was scripted and the real dialog must be shown. Otherwise one scripted
  // answer is used up, first in first out, and the reply is settled at once.
  if (studio.scripted_dialog_answers.empty()) return false;
  const auto paths = std::move(studio.scripted_dialog_answers.front());
  studio.scripted_dialog_answers.pop_front();
  // The same grants as a real choice, and the same folder for the next dialog.
  const bool directory = open && flag_arg(args, "directory");
  for (const auto& path : paths) {
    grant(studio, path, open, directory);
    studio.last_dialog_folder = folder_of_choice(path, directory);
  }
  json answer = nullptr;
  if (flag_arg(args, "multiple")) {
    answer = paths;
  } else if (!paths.empty()) {
    answer = paths[0];
  }
  reply->resolve(answer.dump());
  return true;
}

void show(Studio& studio, const json& args, const std::shared_ptr<PageReply>& reply, bool open) {
  if (answer_scripted(studio, args, reply, open)) return;
  auto run = std::make_unique<DialogRun>();
  run->studio = &studio;
  run->reply = reply;
  run->open = open;
  // Both flags count only when opening; a save dialog always yields one file.
  run->multiple = open && flag_arg(args, "multiple");
  run->directory = open && flag_arg(args, "directory");
  const auto action = !open            ? GTK_FILE_CHOOSER_ACTION_SAVE
                      : run->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                       : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = text_arg(args, "title");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), studio.window, action, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, run->multiple);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, args);
  // An existing folder is opened as it is. Otherwise the path is split: saving with
  // "/home/u/clips/cut.mp4" suggests the name "cut.mp4" in "/home/u/clips", while opening uses
  // only the folder. A bare "cut.mp4" has no parent, so the folder falls back to the last one used
  // or Videos.
  const std::filesystem::path start = text_arg(args, "defaultPath");
  // Passing an error code keeps is_directory from throwing; a path that cannot be examined counts
  // as not a folder.
  std::error_code ec;
  std::filesystem::path folder;
  if (!start.empty() && std::filesystem::is_directory(start, ec)) {
    folder = start;
  } else {
    if (!start.empty() && !open) {
      gtk_file_chooser_set_current_name(chooser, start.filename().c_str());
    }
    if (start.has_parent_path()) folder = start.parent_path();
  }
  if (folder.empty()) folder = dialog_start_folder(studio.last_dialog_folder, videos_folder());
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  // From here the DialogRun belongs to the signal handler, so run must not be used below this
  // line.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), run.release());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void show_open_dialog(Studio& studio, const json& args, const std::shared_ptr<PageReply>& reply) {
  show(studio, args, reply, true);
}

void show_save_dialog(Studio& studio, const json& args, const std::shared_ptr<PageReply>& reply) {
  show(studio, args, reply, false);
}

}  // namespace studio
