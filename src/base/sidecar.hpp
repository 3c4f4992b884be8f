#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/pipe.hpp"
#include "base/result.hpp"

namespace base::sidecar {

// One run of a helper tool: the resolved executable and its argument vector (never a
// shell line, so nothing in an argument is ever interpreted).
struct SidecarCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
  // Work nobody waits for (a scrubbing copy made while the user goes on) runs at the lowest
  // priority and is held stopped while a tool someone waits for runs, so it never slows
  // what the user is doing.
  bool background = false;
};

// The tool by its bare name ("ffmpeg", "ffprobe"): beside the program first, then on PATH.
// The failure text says what was looked for.
base::Result<SidecarCommand> make_command(std::string_view name);

enum class Ending { Exited, TimedOut, Stopped };

// What a finished, timed-out or stopped run left: the exit code is absent when a signal
// ended the tool (or it was killed); output is the bytes in arrival order.
struct RunOutcome {
  Ending ending = Ending::Exited;
  std::optional<int> exit_code;
  std::string out;
  std::string err;
};

// Runs the tool until it has ended and both streams are drained, until the deadline, or
// until a stop is requested; in the last two cases the tool is killed and reaped before
// this returns. The failure text is the system's reason the tool could not be started.
// `watch`, when given, is called on the runner's thread about every 50 ms while the tool
// runs, for callers that follow what the tool writes to files.
// `feed`, when given, writes the tool's standard input on a thread of its own and owns the
// pipe's end (closing it is the end of the input); a write fails with EPIPE, not a signal,
// once the tool has stopped reading. The run returns only after `feed` has returned.
using Feed = std::function<void(base::Fd)>;
base::Result<RunOutcome> run(const SidecarCommand& command,
                             std::optional<std::chrono::steady_clock::time_point> deadline,
                             std::stop_token stop = {}, const std::function<void()>& watch = {},
                             const Feed& feed = {});

// Plain run of a render: no time limit, only a stop request ends it early.
inline base::Result<RunOutcome> run_to_end(const SidecarCommand& command, std::stop_token stop = {},
                                           const Feed& feed = {}) {
  return run(command, std::nullopt, std::move(stop), {}, feed);
}

}  // namespace base::sidecar
