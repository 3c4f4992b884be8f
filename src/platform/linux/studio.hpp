#pragma once

// The studio program's shared state on the UI thread: the window "main", its web view,
// the command table and the shell-supplied values. Lives from start-up to exit.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "app/dispatcher.hpp"
#include "app/instance_lock.hpp"
#include "app/local_files.hpp"
#include "app/runtime.hpp"
#include "tracking/tracker_hub.hpp"
#include "video/media/thumbnail_jobs.hpp"

namespace studio {

struct Options {
  bool automation = false;                 // let WebKitWebDriver drive the window (tests only)
  std::vector<std::string> args;           // the arguments after the program, kept for relaunch
  std::optional<std::string> backend_url;  // the backend address given for this run
};

// The last button press on the web view: where a window move starts from.
struct Press {
  guint button = 0;
  int x_root = 0;
  int y_root = 0;
  guint32 time = GDK_CURRENT_TIME;
};

// An external drag of files over the web view.
struct Drop {
  bool active = false;
  bool dropping = false;
  double x = 0;
  double y = 0;
};

struct Studio {
  explicit Studio(Options opts) : options(std::move(opts)) {}

  const app::Config& config = app::carried_config();
  Options options;
  app::Runtime runtime;
  video::ThumbnailJobRegistry registry;
  tracking::TrackerHub hub;
  app::CommandTable table;
  std::shared_ptr<app::local_files::FileScope> scope =
      std::make_shared<app::local_files::FileScope>();
  std::shared_ptr<app::overlay_uploads::Uploads> uploads;  // none without a data directory
  std::unique_ptr<app::local_files::LocalFileServer> files;
  std::optional<app::InstanceLock> instance;  // held for the whole run
  std::unique_ptr<app::AppHandle> app;
  std::unique_ptr<app::CommandContext> ctx;

  GtkApplication* application = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;  // a reference is held until exit
  bool page_alive = false;
  bool started = false;
  bool restart_requested = false;
  std::filesystem::path restart_program;  // an installed update; empty: the running program
  std::string backend_base_url = config.backend_base_url;
  std::string updater_public_key = config.updater.public_key;
  Press last_press;
  Drop drop;
  std::filesystem::path last_dialog_folder;  // where the last file dialog was answered
  // End-to-end tests only: answers the next open dialogs give without showing.
  std::deque<std::vector<std::string>> scripted_dialog_answers;
};

// Queues `task` to the UI thread, also when called there (it runs in a later iteration).
void run_on_ui(std::function<void()> task);

// The thread that runs the GTK main loop; WebKit and GTK are called only there.
void mark_ui_thread();
// Debug builds stop at a WebKit call made from another thread.
void assert_on_ui_thread();

// The carried page's address, its origin ("quorvane://localhost"), and whether a URI
// belongs to it.
std::string page_url(const app::Config& config);
std::string page_origin(const app::Config& config);
bool is_page_uri(const app::Config& config, const char* uri);

// Window "main" with its web view showing the page; false when it cannot be made.
bool create_main_window(Studio& studio);

// Calls window.__quorvaneBridge.event / .channel in the page; UI thread only.
void deliver_event(Studio& studio, const std::string& name, const nlohmann::ordered_json& payload);
void deliver_channel_message(Studio& studio, std::uint64_t id,
                             const nlohmann::ordered_json& message);

// The script message handlers "quorvane" (commands) and "quorvaneShell" (services).
void install_bridge(Studio& studio, WebKitUserContentManager* manager);

// File drops onto the web view reach the page as events with their local paths.
void install_file_drop(Studio& studio);

std::unique_ptr<app::AppHandle> make_app_handle(Studio& studio);

// Test-only commands, present only when the environment asks for them.
void register_test_commands(Studio& studio);

// The page's drop events for `paths` dropped at (0, 0), as a real drop sends them; the
// files become readable by the page. UI thread only.
void deliver_file_drop(Studio& studio, const std::vector<std::string>& paths);

// Test-only: sign-in and backend addresses of local stand-ins, when the environment asks.
void apply_test_sign_in_settings(app::Config& config);

int run(Options options);

}  // namespace studio
