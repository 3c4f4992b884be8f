/*
 * Assembles the program's fixed configuration from literals and build settings, and answers two
 * questions about it: whether a shell operation is granted and whether a link may be opened.
 * Callers share one instance by reference.
 */
#include "app/config.hpp"

#include <algorithm>
#include <regex>

#include "app/build_settings.hpp"

namespace app {

// Exact, case-sensitive match; an empty list grants nothing.
bool ShellPermissions::allows(std::string_view operation) const {
  return std::find(granted.begin(), granted.end(), operation) != granted.end();
}

const Config& carried_config() {
  // A local static is initialised on the first call, and C++ makes concurrent first callers wait
  // until it is complete.
  static const Config config = [] {
    Config c;
    c.product_name = "Quorvane Tessaly";
    c.version = "2.3.1";
    c.identifier = "com.quorvane.studio";
    c.executable_name = "quorvane-studio";
    c.description = "Quorvane Studio — local-first football video analysis";
    c.authors = "Quorvane";
    c.window = WindowConfig{"main", "Quorvane Studio", 1440, 900, 1160, 720, true, true, true};
    c.link_pattern = R"((mailto:\S+)|(tel:\S+)|(https?://\S+)|(x-apple\.systempreferences:\S+))";
    c.microphone_settings_link =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
    c.backend_base_url = build_settings::backend_base_url;
    // Reads `c.backend_base_url`, so that field must be set first.
    c.updater = UpdaterConfig{c.backend_base_url + "/studio/update-manifest",
                              build_settings::updater_public_key, "linux-x86_64"};
    c.sign_in.google_client_id = build_settings::google_client_id;
    c.sign_in.google_client_secret = build_settings::google_client_secret;
    c.sign_in.google_authorization_endpoint =
        std::string(build_settings::google_accounts_url) + "/o/oauth2/v2/auth";
    c.sign_in.google_token_endpoint = std::string(build_settings::google_oauth_url) + "/token";
    c.sign_in.google_jwks_url = std::string(build_settings::google_api_url) + "/oauth2/v3/certs";
    const std::string accounts = build_settings::google_accounts_url;
    const auto scheme_end = accounts.find("://");
    c.sign_in.google_issuers = {
        accounts, scheme_end == std::string::npos ? accounts : accounts.substr(scheme_end + 3)};
    c.helper_executables = {"ffmpeg", "ffprobe", "quorvane-tracker"};
    c.permissions.granted = {
        "app.version",     "window.start_dragging", "window.toggle_maximize",
        "dialog.open",     "dialog.save",           "opener.open",
        "process.restart", "updater.check",         "updater.download_and_install"};
    c.dev_server_url = build_settings::dev_server_url;
    return c;
  }();
  return config;
}

bool link_allowed(const Config& config, std::string_view text) {
  static const std::regex pattern(config.link_pattern, std::regex::ECMAScript);
  // The whole text must match, so "see mailto:a" is refused, as is a link containing a space.
  return std::regex_match(text.begin(), text.end(), pattern);
}

}  // namespace app
