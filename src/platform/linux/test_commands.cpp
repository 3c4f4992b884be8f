// Commands for the end-to-end tests only, registered when QUORVANE_TEST_COMMANDS=1 is in
// the environment: no command of the program itself is asynchronous yet, and the
// worker-to-UI-thread reply path, events and channels must still be exercised through
// the real bridge.
#include <cstdlib>
#include <string>

#include "platform/linux/studio.hpp"

namespace studio {

void register_test_commands(app::CommandTable& table) {
  const char* flag = std::getenv("QUORVANE_TEST_COMMANDS");
  if (flag == nullptr || std::string(flag) != "1") return;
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
}

}  // namespace studio
