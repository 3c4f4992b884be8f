#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/secret_store.hpp"
#include "app/web_auth_sheet.hpp"
#include "base/result.hpp"

namespace app {

struct Config;
namespace overlay_uploads {
class Uploads;
}

// Messages of one per-call channel, delivered to the page in order with their keys in
// the order the record gives them.
using Channel = std::function<void(const nlohmann::ordered_json& message)>;

// What the shell offers the native core: it is the only way the core reaches the
// window, the page and the user's directories, so the core stays testable headless.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual const Config& config() const = 0;

  // The per-user directory of the program's files; not created here.
  virtual base::Result<std::filesystem::path> app_data_dir() const = 0;

  // Sends a named event to the page, its keys in the order the record gives them. Safe
  // from any thread.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;

  // Opens the per-call channel the page passed as an argument value.
  virtual base::Result<Channel> open_channel(const nlohmann::json& value) = 0;

  // Lets the page read a file through the local-file server (a source a record names).
  virtual void grant_file_access(const std::filesystem::path& file) = 0;

  // Whether the page may read the file through the local-file server now (a shell
  // without a page lets it read nothing).
  virtual bool may_read_file(const std::filesystem::path&) const { return false; }

  // Whether the page may have the core write the file now: one the user chose in a save
  // dialog of this run, or a name offered for a new file in a folder chosen in an open
  // dialog of this run.
  virtual bool may_write_file(const std::filesystem::path&) const { return false; }

  // Whether an existing file there may be replaced: only the save dialog's own choice.
  virtual bool may_replace_file(const std::filesystem::path&) const { return false; }

  // Offers the file as a new file's name, when it lies directly in a chosen folder.
  virtual void offer_new_file(const std::filesystem::path&) {}

  // The user's credential store; a shell without one refuses every access.
  virtual SecretStore& secrets() { return no_secrets_; }

  // The browser sign-ins' sheet; a shell without one cannot start it.
  virtual WebAuthSheet& web_auth_sheet() { return no_sheet_; }

  // The overlay uploads the loopback server takes in; none in a shell without a server.
  virtual overlay_uploads::Uploads* overlay_uploads() { return nullptr; }

  // Un-minimises window "main" and gives it focus; nothing when it does not exist.
  virtual void bring_main_window_forward() {}

 private:
  NoSecretStore no_secrets_;
  NoWebAuthSheet no_sheet_;
};

// The application data directory, created with its parents, or the shared failure texts.
base::Result<std::filesystem::path> ensure_app_data_dir(const AppHandle& app);

// Whether the page may have the core read the file as one the user picked: chosen (an
// open dialog or a drop) in this run, or under the data directory.
bool is_chosen_file(const AppHandle& app, const std::filesystem::path& file);

}  // namespace app
