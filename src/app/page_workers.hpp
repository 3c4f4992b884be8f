#pragma once

#include <string_view>

// The page's web workers make overlay frames, which the user waits for less than for the
// page itself: their threads run below the page's, so on a busy machine the page's thread
// gets a core first.
namespace app {
class CommandTable;
}

namespace app::page_workers {

// The kernel's names (at most 15 characters) of the engine's page process and of the
// thread each of its web workers runs on.
inline constexpr std::string_view kWebProcessName = "WebKitWebProces";
inline constexpr std::string_view kWorkerThreadName = "WebCore: Worker";
// Only just below the page: at nice 5 beside other programs' busy threads the workers got
// so little of the cores that a save's frames took two to three times as long.
inline constexpr int kWorkerNice = 2;

// Lowers the worker threads of every web process this program started; answers how many.
int lower_worker_threads();

// "lower_worker_priority".
void register_commands(CommandTable& table);

}  // namespace app::page_workers
