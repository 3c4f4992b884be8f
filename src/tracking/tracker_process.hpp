#pragma once

// The studio's end of the pipe to quorvane-tracker: starting it, writing its command
// lines, killing it, and the reader that routes its output into the hub.

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.hpp"
#include "base/result.hpp"
#include "tracking/tracker_hub.hpp"

namespace tracking::process {

// The tracker's executable and its arguments (an argument vector, never a shell line).
struct TrackerCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
};

// How long one line may wait for the tracker to take it before the tracker counts as
// hung; the tracker reads its input continuously, so only a stuck tracker gets here.
inline constexpr std::chrono::milliseconds kWriteLimit{10'000};

// Starts the command with piped standard streams and its reader on `executor`; the
// reader hands each output line to the hub under `generation` and drains the hub when
// the process ends.
base::Result<std::shared_ptr<TrackerIo>> spawn_process(
    TrackerHub hub, std::uint64_t generation, const TrackerCommand& command,
    boost::asio::any_io_executor executor, std::chrono::milliseconds write_limit = kWriteLimit);

// What the reader makes of a line's bytes: invalid UTF-8 becomes U+FFFD; a standard-error
// line loses its trailing white space and gets its tag.
std::string stdout_text(std::string_view bytes);
std::string stderr_log_line(std::string_view bytes);

}  // namespace tracking::process

namespace tracking {

// The spawner the commands hand to the hub: quorvane-tracker beside the program, else on
// PATH, started with no arguments, its reader on the runtime's workers.
Spawner spawner(app::CommandContext& ctx);

}  // namespace tracking
