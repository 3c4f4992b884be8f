// The application handle the native core reaches the window and the page through.
#include "app/backend_url.hpp"
#include "app/overlay_uploads.hpp"
#include "platform/linux/secret_store.hpp"
#include "platform/linux/studio.hpp"
#include "platform/linux/web_auth_sheet.hpp"

namespace studio {

namespace {

// Forwards file rights to the Studio's scope and passes work on the page or window to run_on_ui.
// That work holds a plain pointer to the Studio, which must therefore outlive both this handle and
// the work.
class LinuxAppHandle : public app::AppHandle {
 public:
  // config_ is a copy, so the changes below show in config() while studio.config stays as it was.
  // The backend address is applied last, over the test settings.
  explicit LinuxAppHandle(Studio& studio) : studio_(studio), config_(studio.config) {
    apply_test_sign_in_settings(config_);
    if (studio.options.backend_url) app::use_backend_url(config_, *studio.options.backend_url);
  }

  const app::Config& config() const override { return config_; }

  // $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier> without it.
  base::Result<std::filesystem::path> app_data_dir() const override {
    // GLib owns this string, so it is not freed here.
    const gchar* base = g_get_user_data_dir();
    if (base == nullptr || *base == '\0') return base::fail("no data directory");
    return std::filesystem::path(base) / studio_.config.identifier;
  }

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    // The name is copied into a string because the caller's view may be gone when the closure
    // runs.
    run_on_ui([studio = &studio_, name = std::string(event), payload] {
      deliver_event(*studio, name, payload);
    });
  }

  base::Result<app::Channel> open_channel(const nlohmann::json& value) override {
    // In parsed JSON, 7 passes while -1 and 7.0 are refused.
    if (!value.is_number_unsigned()) return base::fail(app::invalid_type(value, "a channel"));
    const auto id = value.get<std::uint64_t>();
    // The channel captures the Studio and the id but not this handle.
    return app::Channel([studio = &studio_, id](const nlohmann::ordered_json& message) {
      run_on_ui([studio, id, message] { deliver_channel_message(*studio, id, message); });
    });
  }

  void grant_file_access(const std::filesystem::path& file) override {
    studio_.scope->allow_file(file);
  }

  bool may_read_file(const std::filesystem::path& file) const override {
    return studio_.scope->allows(file);
  }

  bool may_write_file(const std::filesystem::path& file) const override {
    return studio_.scope->may_write(file);
  }

  bool may_replace_file(const std::filesystem::path& file) const override {
    return studio_.scope->may_replace(file);
  }

  void offer_new_file(const std::filesystem::path& file) override {
    studio_.scope->offer_new_file(file);
  }

  // The pointer is borrowed and is null when the Studio holds no uploads.
  app::overlay_uploads::Uploads* overlay_uploads() override { return studio_.uploads.get(); }

  app::SecretStore& secrets() override { return secrets_; }

  app::WebAuthSheet& web_auth_sheet() override { return sheet_; }

  void bring_main_window_forward() override {
    run_on_ui([studio = &studio_] {
      // Checked inside the closure, since the window may have changed between the call and the
      // run.
      if (studio->window == nullptr) return;
      gtk_window_deiconify(studio->window);
      gtk_window_present(studio->window);
    });
  }

 private:
  Studio& studio_;
  app::Config config_;
  LibsecretStore secrets_;
  // Built from studio_, which must stay declared before it.
  BrowserSheet sheet_{studio_};
};

}  // namespace

std::unique_ptr<app::AppHandle> make_app_handle(Studio& studio) {
  return std::make_unique<LinuxAppHandle>(studio);
}

}  // namespace studio
