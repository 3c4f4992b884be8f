// Commands for the end-to-end tests only, registered when QUORVANE_TEST_COMMANDS=1 is in
// the environment: no command of the program itself is asynchronous yet, and the
// worker-to-UI-thread reply path, events and channels must still be exercised through
// the real bridge; the open dialog and file drops need a stand-in for the user.
#include <cstdlib>
#include <string>

#include "platform/linux/studio.hpp"

namespace studio {

void register_test_commands(Studio& studio) {
  const char* flag = std::getenv("QUORVANE_TEST_COMMANDS");
  if (flag == nullptr || std::string(flag) != "1") return;
  auto& table = studio.table;
  table.add(app::make_command(
      "test_async_echo", app::Mode::Async,
      [](app::CommandContext&, std::string text) -> base::Result<std::string> { return text; },
      app::arg::text("text")));
  // Sends `payload` as event `name` and as three messages on the channel, from a worker.
  table.add(app::make_command(
      "test_async_emit", app::Mode::Async,
      [](app::CommandContext& ctx, std::string name, std::string payload,
         app::Channel channel) -> base::Result<void> {
        ctx.app.emit(name, payload);
        for (int i = 0; i < 3; ++i) channel(nlohmann::ordered_json{{"n", i}, {"payload", payload}});
        return {};
      },
      app::arg::text("name"), app::arg::text("payload"), app::arg::channel("onEvent")));
  // The next open dialog answers `paths` (empty: cancelled) without showing, as if chosen.
  table.add(app::make_command(
      "test_script_open_dialog", app::Mode::Sync,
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
