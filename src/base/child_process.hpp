#pragma once

// Every child process of the program starts here, and none outlives the program: each is
// killed when the program dies however it dies (the kernel's parent-death signal, set in
// the child), and `end_all` kills those still running on the program's own exit roads.

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/result.hpp"

namespace base::child {

struct Spawn {
  std::string program;
  // The arguments after the program's name; never a shell line.
  std::vector<std::string> args;
  // Descriptors that become the child's standard streams; -1 gives it /dev/null.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  // A process group of its own, so a kill reaches anything the child starts.
  bool own_group = false;
  // Work nobody waits for: the lowest priority, so it yields to every other program yet
  // still finishes on a machine that is never idle.
  bool lowest_priority = false;
};

// Starts the child with default signal handling and an empty signal mask. The failure
// text is the system's reason it could not be started (also when the program could not be
// executed). The death signal is tied to the calling thread: call it from a thread that
// lives as long as the program (the UI thread, the runtime's pools).
Result<pid_t> spawn(const Spawn& spawn);

// Says the child has ended; called before it is reaped, so `end_all` never reaches a
// later process that was given the same id.
void forget(pid_t pid);

// Kills every child still running, with its process group. Safe in a signal handler.
void end_all() noexcept;

// `end_all`, then reaps those children; for the exit roads that go on running code (a
// restart into a new program image).
void end_all_and_reap() noexcept;

// SIGTERM, SIGINT and SIGHUP kill every child first and then end the program as before.
void end_children_on_signals();

}  // namespace base::child
