// Start-up and exit of the studio: build the application from the carried
// configuration, open window "main" when the loop is ready, run the start-up hook, and
// stop the tracker when the loop ends.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/config.hpp"
#include "app/overlay_uploads.hpp"
#include "base/child_process.hpp"
#include "base/executables.hpp"
#include "composition/command_table.hpp"
#include "composition/startup.hpp"
#include "platform/linux/studio.hpp"
#include "platform/linux/updater_service.hpp"
#include "video/media/last_source.hpp"

namespace studio {

namespace {

void on_activate(GtkApplication*, gpointer data) {
  auto& studio = *static_cast<Studio*>(data);
  if (studio.started) {
    if (studio.window != nullptr) gtk_window_present(studio.window);
    return;
  }
  studio.started = true;
  if (!create_main_window(studio)) {
    std::cerr << "error: the window \"main\" could not be created\n";
    g_application_quit(G_APPLICATION(studio.application));
    return;
  }
  // Runs before the loop handles any request of the page.
  composition::setup_app(*studio.app, studio.options.args);
  video::last_source::grant_remembered_source_video(*studio.app);
}

void on_shutdown(GApplication*, gpointer data) {
  auto& studio = *static_cast<Studio*>(data);
  composition::handle_run_event(composition::RunEvent::Exit, studio.hub);
}

void restart(const Options& options, const std::filesystem::path& installed) {
  const auto exe = base::current_executable();
  const std::string program =
      !installed.empty() ? installed.string() : (exe ? exe->string() : "/proc/self/exe");
  std::vector<std::string> storage{program};
  storage.insert(storage.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The new program image would inherit the children without knowing them.
  base::child::end_all_and_reap();
  ::execv(program.c_str(), argv.data());
  std::cerr << "error: the studio could not be restarted\n";
}

}  // namespace

int run(Options options) {
  std::signal(SIGPIPE, SIG_IGN);
  base::child::end_children_on_signals();
  mark_ui_thread();
  Studio studio(std::move(options));
  finish_previous_update();
  // End-to-end tests point the page and the updater at a local stand-in of the backend
  // that signs with its own key; only a window under automation honours them. A backend
  // address given for the run comes first.
  if (studio.options.backend_url) studio.backend_base_url = *studio.options.backend_url;
  if (studio.options.automation) {
    const char* backend = std::getenv("QUORVANE_TEST_BACKEND_URL");
    if (backend != nullptr && !studio.options.backend_url) studio.backend_base_url = backend;
    if (const char* key = std::getenv("QUORVANE_TEST_UPDATER_PUBLIC_KEY")) {
      studio.updater_public_key = key;
    }
  }
  studio.app = make_app_handle(studio);
  studio.ctx = std::make_unique<app::CommandContext>(
      app::CommandContext{*studio.app, studio.registry, studio.hub, studio.runtime});
  studio.table = composition::build_command_table();
  register_test_commands(studio);
  studio.instance = composition::claim_data_directory(*studio.app);

  if (auto dir = studio.app->app_data_dir()) {
    studio.scope->allow_directory(*dir);
    studio.uploads =
        std::make_shared<app::overlay_uploads::Uploads>(app::overlay_uploads::uploads_root(*dir));
  }
  auto files = app::local_files::LocalFileServer::start(studio.scope, page_origin(studio.config),
                                                        studio.runtime.workers.get_executor(),
                                                        studio.uploads);
  if (!files) {
    std::cerr << "error: the application could not be built: " << files.error().message << "\n";
    return 1;
  }
  studio.files = std::move(*files);

  studio.application =
      gtk_application_new(studio.config.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(studio.application, "activate", G_CALLBACK(on_activate), &studio);
  g_signal_connect(studio.application, "shutdown", G_CALLBACK(on_shutdown), &studio);
  char program[] = "quorvane-studio";
  char* argv[] = {program, nullptr};
  const int status = g_application_run(G_APPLICATION(studio.application), 1, argv);
  // The window is gone: the tools still running for the pools' work end now, not with it.
  base::child::end_all();
  g_object_unref(studio.application);
  if (studio.view != nullptr) g_object_unref(studio.view);
  if (studio.restart_requested) restart(studio.options, studio.restart_program);
  // Work still running on the pools (renders, uploads) ends with the process: quitting
  // never waits for it, so the pools are not joined.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace studio
