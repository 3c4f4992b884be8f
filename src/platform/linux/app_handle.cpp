// The application handle the native core reaches the window and the page through.
#include "platform/linux/studio.hpp"

namespace studio {

namespace {

class LinuxAppHandle : public app::AppHandle {
 public:
  explicit LinuxAppHandle(Studio& studio) : studio_(studio) {}

  const app::Config& config() const override { return studio_.config; }

  // $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier> without it.
  base::Result<std::filesystem::path> app_data_dir() const override {
    const gchar* base = g_get_user_data_dir();
    if (base == nullptr || *base == '\0') return base::fail("no data directory");
    return std::filesystem::path(base) / studio_.config.identifier;
  }

  void emit(std::string_view event, const nlohmann::json& payload) override {
    run_on_ui([studio = &studio_, name = std::string(event), payload] {
      deliver_event(*studio, name, payload);
    });
  }

  base::Result<app::Channel> open_channel(const nlohmann::json& value) override {
    if (!value.is_number_unsigned()) return base::fail(app::invalid_type(value, "a channel"));
    const auto id = value.get<std::uint64_t>();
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

 private:
  Studio& studio_;
};

}  // namespace

std::unique_ptr<app::AppHandle> make_app_handle(Studio& studio) {
  return std::make_unique<LinuxAppHandle>(studio);
}

}  // namespace studio
