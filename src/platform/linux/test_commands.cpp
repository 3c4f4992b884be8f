// Commands for the end-to-end tests only, registered when QUORVANE_TEST_COMMANDS=1 is in
// the environment: no command of the program itself is asynchronous yet, and the
// worker-to-UI-thread reply path must still be exercised through the real bridge.
#include <cstdlib>
#include <string>

#include "platform/linux/studio.hpp"

namespace studio {

void register_test_commands(app::CommandTable& table) {
  const char* flag = std::getenv("QUORVANE_TEST_COMMANDS");
  if (flag == nullptr || std::string(flag) != "1") return;
  table.add(app::make_command(
      "test_async_echo", app::Mode::Async,
      [](app::CommandContext&, std::string text) -> app::Result<std::string> { return text; },
      app::arg::text("text")));
}

}  // namespace studio
