/*
 * Answers the page's requests for shell services by operation name. A request passes the
 * permission check first and is then handed to one handler, which settles the reply. Window, link
 * and restart requests are settled before their handler returns, while a dialog may keep the reply
 * and settle it later. Replies travel as JSON text, and a handler with no result to give resolves
 * with null.
 */
#include "platform/linux/shell_services.hpp"

#include "platform/linux/dialogs.hpp"
#include "platform/linux/sound_settings.hpp"
#include "platform/linux/updater_service.hpp"

namespace studio {

namespace {

using nlohmann::json;

void resolve(const std::shared_ptr<PageReply>& reply, const json& value) {
  reply->resolve(value.dump());
}
// The text is wrapped as a JSON string, so quotes and line breaks in it stay valid: no "x" becomes
// "no \"x\"".
void reject(const std::shared_ptr<PageReply>& reply, const std::string& text) {
  reply->reject(json(text).dump());
}

// GTK needs the button, root position and time of the press that begins the move, so the last
// recorded press is used. Button 0 means there is none, and the request then resolves without
// moving anything.
void start_dragging(Studio& studio, const std::shared_ptr<PageReply>& reply) {
  const Press& press = studio.last_press;
  if (studio.window != nullptr && press.button != 0) {
    gtk_window_begin_move_drag(studio.window, static_cast<gint>(press.button), press.x_root,
                               press.y_root, press.time);
  }
  resolve(reply, nullptr);
}

void toggle_maximize(Studio& studio, const std::shared_ptr<PageReply>& reply) {
  if (studio.window != nullptr) {
    gtk_window_is_maximized(studio.window) ? gtk_window_unmaximize(studio.window)
                                           : gtk_window_maximize(studio.window);
  }
  resolve(reply, nullptr);
}

// Each path settles the reply exactly once, and a failure carries a text the page can show.
void open_link(Studio& studio, const json& args, const std::shared_ptr<PageReply>& reply) {
  if (!args.contains("url") || !args["url"].is_string()) {
    return reject(reply, "The link to open is missing.");
  }
  const auto url = args["url"].get<std::string>();
  // The other platform's microphone settings link: the desktop's sound settings here.
  if (url == studio.config.microphone_settings_link) {
    auto opened = open_sound_settings();
    return opened ? resolve(reply, nullptr) : reject(reply, opened.error().message);
  }
  if (!app::link_allowed(studio.config, url)) {
    return reject(reply, "This link cannot be opened: " + url);
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    const std::string text = std::string("Could not open the link: ") + error->message;
    g_error_free(error);
    return reject(reply, text);
  }
  resolve(reply, nullptr);
}

// Only sets the flag and asks the loop to quit; run reads the flag after the loop ends and then
// starts the program again. The reply is resolved before quitting, while the loop still runs.
void restart(Studio& studio, const std::shared_ptr<PageReply>& reply) {
  studio.restart_requested = true;
  resolve(reply, nullptr);
  // The re-exec follows the exit hook, once the loop has ended.
  g_application_quit(G_APPLICATION(studio.application));
}

}  // namespace

void handle_shell_request(Studio& studio, const std::string& op, json args,
                          const std::shared_ptr<PageReply>& reply) {
  // Checked before any dispatch, so an operation that is not permitted is refused the same way
  // whether or not a handler exists. One that is permitted but matches no name below reaches the
  // final rejection.
  if (!studio.config.permissions.allows(op)) {
    return reject(reply, "The shell service `" + op + "` is not available to the page.");
  }
  if (op == "app.version") return resolve(reply, studio.config.version);
  if (op == "window.start_dragging") return start_dragging(studio, reply);
  if (op == "window.toggle_maximize") return toggle_maximize(studio, reply);
  if (op == "dialog.open") return show_open_dialog(studio, args, reply);
  if (op == "dialog.save") return show_save_dialog(studio, args, reply);
  if (op == "opener.open") return open_link(studio, args, reply);
  if (op == "process.restart") return restart(studio, reply);
  if (op == "updater.check") return check_for_update(studio, reply);
  if (op == "updater.download_and_install") return download_and_install_update(studio, args, reply);
  reject(reply, "The shell service `" + op + "` is not available in this build.");
}

}  // namespace studio
