// Window "main": one web view showing the carried page from the "quorvane" scheme.
#include <string_view>

#include "app/carried_assets.hpp"
#include "app/diagnostics.hpp"
#include "app/local_files.hpp"
#include "base/thread_priority.hpp"
#include "platform/linux/studio.hpp"

namespace studio {

namespace {

constexpr const char* page_scheme = "quorvane";

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  auto asset = app::serve_carried_asset(webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "page missing");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto size = static_cast<gint64>(asset->bytes.size());
  auto owned = std::make_unique<std::string>(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer data) { std::unique_ptr<std::string>(static_cast<std::string*>(data)); },
      owned.get());
  owned.release();
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, size, asset->content_type.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

std::string under(const gchar* base, const std::string& name) {
  return (std::filesystem::path(base) / name).string();
}

// Website data (localStorage among it) persists between runs, beside but outside the
// application data directory, so the local-file server never serves it.
WebKitWebContext* make_context(const Studio& studio) {
  const std::string name = studio.config.identifier + ".webview";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", under(g_get_user_data_dir(), name).c_str(), "base-cache-directory",
      under(g_get_user_cache_dir(), name).c_str(), nullptr);
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, page_scheme, serve_asset, nullptr, nullptr);
  // Secure, so the page has crypto.randomUUID and microphone capture.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), page_scheme);
  return context;
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer data) {
  const auto& studio = *static_cast<Studio*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (is_page_uri(studio.config, uri)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  // Leaving the page, and new windows, are refused: links open through the shell.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The microphone (audio only) and the list of devices, for the carried page only.
gboolean decide_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  const auto& studio = *static_cast<Studio*>(data);
  bool allow = false;
  if (is_page_uri(studio.config, webkit_web_view_get_uri(view))) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
      auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
      allow = webkit_user_media_permission_is_for_audio_device(media) &&
              !webkit_user_media_permission_is_for_video_device(media) &&
              !webkit_user_media_permission_is_for_display_device(media);
    } else {
      allow = WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request);
    }
  }
  allow ? webkit_permission_request_allow(request) : webkit_permission_request_deny(request);
  return TRUE;
}

gboolean remember_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& studio = *static_cast<Studio*>(data);
  if (event->type == GDK_BUTTON_PRESS) {
    studio.last_press = Press{event->button, static_cast<int>(event->x_root),
                              static_cast<int>(event->y_root), event->time};
  }
  return FALSE;
}

// The page learns the local-file server's address, and how many processors the program
// may use (the engine counts the machine's, whatever the affinity its process inherits),
// before any of its scripts run.
void add_local_files_script(const Studio& studio, WebKitUserContentManager* manager) {
  const nlohmann::json base = studio.files->base_url();
  std::string source =
      "window.__quorvaneLocalFiles = Object.freeze({ baseUrl: " + base.dump(-1, ' ', true) + " });";
  source +=
      "window.__quorvaneProcessors = " + std::to_string(base::threads::usable_processors()) + ";";
  if (studio.backend_base_url != studio.config.backend_base_url) {
    source += "window.__quorvaneBackendBaseUrl = " +
              nlohmann::json(studio.backend_base_url).dump(-1, ' ', true) + ";";
  }
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& studio = *static_cast<Studio*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, studio.config.product_name.c_str());
  webkit_application_info_set_version(info, 2, 3, 1);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                     return static_cast<Studio*>(d)->view;
                   }),
                   data);
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "it was ended on request";
  }
  return "of an unknown reason";
}

// The page's address when it is loaded again after its web process ended.
std::string restarted_page_url(const app::Config& config) {
  std::string url = page_url(config);
  url += url.find('?') == std::string::npos ? '?' : '&';
  return url + "viewRestarted=1";
}

// The page's own process ended: the view would stay blank for good, so the page is loaded
// again and restores its last video and session itself. The address tells it that it was
// restarted, so it says so once; a later reload of the page is a plain start again.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto& studio = *static_cast<Studio*>(data);
  const std::string line =
      std::string("The page's web process ended because ") + termination_text(reason) + ".";
  (void)app::diagnostics::append_diagnostic_log(*studio.app, line);
  if (studio.window == nullptr) return;  // the window is closing
  webkit_web_view_load_uri(view, restarted_page_url(studio.config).c_str());
}

}  // namespace

std::string page_url(const app::Config& config) {
  return config.dev_server_url.empty() ? std::string(page_scheme) + "://localhost/"
                                       : config.dev_server_url;
}

std::string page_origin(const app::Config& config) {
  const std::string url = page_url(config);
  const auto host = url.find("://");
  return url.substr(0, host == std::string::npos ? url.size() : url.find('/', host + 3));
}

bool is_page_uri(const app::Config& config, const char* uri) {
  if (uri == nullptr) return false;
  const std::string origin = page_origin(config);
  const std::string_view text(uri);
  return text == origin || text.substr(0, origin.size() + 1) == origin + "/";
}

bool create_main_window(Studio& studio) {
  const auto& win = studio.config.window;
  WebKitWebContext* context = make_context(studio);
  if (studio.options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &studio);
  }
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  add_local_files_script(studio, manager);
  install_bridge(studio, manager);
  // The player starts a video as soon as its first frame is there, well after the click
  // that opened it, so playback may start without a gesture (the page is our own).
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, "website-policies",
                                            policies, "is-controlled-by-automation",
                                            studio.options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(policies);
  g_object_unref(manager);
  g_object_unref(context);
  if (view == nullptr) return false;
  studio.view = WEBKIT_WEB_VIEW(g_object_ref_sink(view));

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  // Automated runs have no sound card: WebKit's own test devices stand in for the microphone.
  if (studio.options.automation) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), &studio);
  g_signal_connect(view, "permission-request", G_CALLBACK(decide_permission), &studio);
  g_signal_connect(view, "button-press-event", G_CALLBACK(remember_press), &studio);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &studio);
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer d) {
                     auto& s = *static_cast<Studio*>(d);
                     if (s.window != nullptr) gtk_widget_destroy(GTK_WIDGET(s.window));
                   }),
                   &studio);
  install_file_drop(studio);

  GtkWidget* window = gtk_application_window_new(studio.application);
  if (window == nullptr) return false;
  studio.window = GTK_WINDOW(window);
  gtk_widget_set_name(window, win.label.c_str());
  gtk_window_set_title(studio.window, win.title.c_str());
  gtk_window_set_default_size(studio.window, win.width, win.height);
  gtk_window_set_resizable(studio.window, win.resizable);
  gtk_window_set_decorated(studio.window, win.decorations);
  GdkGeometry geometry{};
  geometry.min_width = win.min_width;
  geometry.min_height = win.min_height;
  gtk_window_set_geometry_hints(studio.window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                     auto& s = *static_cast<Studio*>(d);
                     s.page_alive = false;
                     s.window = nullptr;
                   }),
                   &studio);
  studio.page_alive = true;
  webkit_web_view_load_uri(view, page_url(studio.config).c_str());
  gtk_widget_show_all(window);
  return true;
}

namespace {

// The call's result is released as soon as WebKit hands it over, in the same turn, never
// whenever WebKit's task happens to be freed.
void release_result(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
}

void call_page(Studio& studio, const char* body, GVariant* arguments) {
  assert_on_ui_thread();
  if (!studio.page_alive || studio.view == nullptr) {
    g_variant_unref(g_variant_ref_sink(arguments));
    return;
  }
  webkit_web_view_call_async_javascript_function(studio.view, body, -1, arguments, nullptr, nullptr,
                                                 nullptr, release_result, nullptr);
}

}  // namespace

// The payload travels as a JSON string argument and is parsed by the page, so no value
// is ever spliced into script text.
void deliver_event(Studio& studio, const std::string& name, const nlohmann::ordered_json& payload) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name.c_str()));
  g_variant_builder_add(
      &args, "{sv}", "payload",
      g_variant_new_string(
          payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str()));
  call_page(studio, "window.__quorvaneBridge?.event(name, JSON.parse(payload));",
            g_variant_builder_end(&args));
}

void deliver_channel_message(Studio& studio, std::uint64_t id,
                             const nlohmann::ordered_json& message) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "id", g_variant_new_uint64(id));
  g_variant_builder_add(
      &args, "{sv}", "message",
      g_variant_new_string(
          message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str()));
  call_page(studio, "window.__quorvaneBridge?.channel(id, JSON.parse(message));",
            g_variant_builder_end(&args));
}

}  // namespace studio
