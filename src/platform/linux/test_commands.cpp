// Commands and settings for the end-to-end tests only, used when QUORVANE_TEST_COMMANDS=1
// is in the environment: the commands exercise the worker-to-UI-thread reply path, events
// and channels through the real bridge, and stand in for the user at the open dialog and
// file drops; the settings point sign-in at local stand-ins.
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/studio.hpp"

namespace studio {

namespace {

bool test_mode() {
  const char* flag = std::getenv("QUORVANE_TEST_COMMANDS");
  return flag != nullptr && std::string(flag) == "1";
}

// A stand-in's origin from the environment: only a plain-http 127.0.0.1 origin, so the
// override can never send sign-ins to another machine.
std::optional<std::string> stand_in(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  const std::string text = value;
  const std::string prefix = "http://127.0.0.1:";
  if (text.rfind(prefix, 0) != 0 || text.size() == prefix.size() ||
      text.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
    return std::nullopt;
  }
  return text;
}

}  // namespace

void apply_test_sign_in_settings(app::Config& config) {
  if (!test_mode()) return;
  auto& s = config.sign_in;
  if (auto google = stand_in("QUORVANE_TEST_GOOGLE_URL")) {
    s.google_authorization_endpoint = *google + "/o/oauth2/v2/auth";
    s.google_token_endpoint = *google + "/token";
    s.google_jwks_url = *google + "/oauth2/v3/certs";
    s.google_issuers = {*google};
    s.google_client_id = "e2e-client";
    s.google_client_secret = "e2e-secret";
    s.allow_loopback_http = true;
  }
  if (auto backend = stand_in("QUORVANE_TEST_BACKEND_URL")) {
    config.backend_base_url = *backend;
    s.allow_loopback_http = true;
  }
}

void register_test_commands(Studio& studio) {
  if (!test_mode()) return;
  auto& table = studio.table;
  // Answers `text`, after `delayMs` when given: a reply that comes after a quiet stretch.
  table.add(app::make_command(
      "test_async_echo", app::Mode::Async,
      [](app::CommandContext&, std::string text,
         std::optional<std::uint64_t> delay_ms) -> base::Result<std::string> {
        if (delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(*delay_ms));
        return text;
      },
      app::arg::text("text"), app::arg::optional(app::arg::uint("delayMs"))));
  // Sends `payload` as event `name` and as three messages on the channel, from a worker;
  // the keys are out of alphabetical order so the page can see that their order holds.
  table.add(app::make_command(
      "test_async_emit", app::Mode::Async,
      [](app::CommandContext& ctx, std::string name, std::string payload,
         app::Channel channel) -> base::Result<void> {
        ctx.app.emit(name, nlohmann::ordered_json{{"payload", payload}, {"name", name}});
        for (int i = 0; i < 3; ++i) channel(nlohmann::ordered_json{{"payload", payload}, {"n", i}});
        return {};
      },
      app::arg::text("name"), app::arg::text("payload"), app::arg::channel("onEvent")));
  // The next open or save dialog answers `paths` (empty: cancelled) without showing, as if
  // chosen.
  table.add(app::make_command(
      "test_script_dialog", app::Mode::Sync,
      [&studio](app::CommandContext&, std::vector<std::string> paths) -> base::Result<void> {
        studio.scripted_dialog_answers.push_back(std::move(paths));
        return {};
      },
      app::arg::text_list("paths")));
  // `paths` dropped onto the window from outside.
  table.add(app::make_command(
      "test_drop_files", app::Mode::Sync,
      [&studio](app::CommandContext&, std::vector<std::string> paths) -> base::Result<void> {
        deliver_file_drop(studio, paths);
        return {};
      },
      app::arg::text_list("paths")));
}

}  // namespace studio
