#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct WindowConfig {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool decorations = true;
  bool resizable = true;
  bool file_drop = true;
};

struct UpdaterConfig {
  std::string endpoint;
  std::string public_key;  // Base64 of a minisign public-key file
  std::string platform_key;
};

// Where the sign-ins and uploads talk to, and how long they wait. The carried values come
// from the build; tests replace them with local stand-ins.
struct SignInSettings {
  std::string google_client_id;
  std::string google_client_secret;
  std::string google_authorization_endpoint;
  std::string google_token_endpoint;
  std::string google_jwks_url;
  std::vector<std::string> google_issuers;
  std::chrono::seconds sign_in_time_limit{300};
  std::chrono::seconds connect_timeout{15};
  // A transfer that moves no byte for this long is abandoned.
  std::chrono::seconds stall_timeout{30};
  // Plain http to 127.0.0.1 where https is required: only a backend on this machine sets it.
  bool allow_loopback_http = false;
};

// The shell services the page may ask for; anything else is refused.
struct ShellPermissions {
  std::vector<std::string> granted;
  bool allows(std::string_view operation) const;
};

// The whole configuration the program carries; built once, never changed.
struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string executable_name;
  std::string description;
  std::string authors;
  WindowConfig window;
  std::string link_pattern;
  std::string microphone_settings_link;
  UpdaterConfig updater;
  std::string backend_base_url;
  SignInSettings sign_in;
  std::vector<std::string> helper_executables;  // base names, found beside the executable
  ShellPermissions permissions;
  std::string dev_server_url;  // empty: serve the carried assets
};

const Config& carried_config();

// Whole-text match of the link-opening pattern.
bool link_allowed(const Config& config, std::string_view text);

}  // namespace app
