/*
 * Runs a helper program with its output and error streams captured, until it ends, passes a
 * deadline or is told to stop. run opens two pipes, spawn starts the tool on them, and a Child
 * owns the process from then on, so an early return still kills and reaps it. The loop reads both
 * streams until they close and only then asks for the exit status, so the output is collected
 * before a normal result is returned.
 */
#include "video/render/sidecar.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "app/config.hpp"
#include "base/pipe.hpp"

extern char** environ;

namespace video::sidecar {

using Clock = std::chrono::steady_clock;

base::Result<SidecarCommand> make_command(std::string_view name) {
  auto program = app::find_helper_executable(name);
  if (!program) {
    return base::fail("no executable named " + std::string(name) +
                      " beside the program or on PATH");
  }
  return SidecarCommand{*program, {}};
}

namespace {

using base::errno_text;
using base::Fd;
using base::make_pipe;
using base::Pipe;

// A started tool in its own process group; killed and reaped on destruction unless it
// was reaped already, so no path leaves a child behind.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  // One owner per process: after a reap the system may give the number to another process, and a
  // second owner would signal that one.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (!reaped_) kill_and_reap();
  }

  // The wait status once the tool has ended; nothing while it still runs.
  std::optional<int> try_reap() {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    // ECHILD means there is no status left to collect; -1 stands for that, and run then leaves the
    // exit code unset.
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
      reaped_ = true;
      return r == pid_ ? status : -1;
    }
    return std::nullopt;
  }

  // The negative number signals the whole group, so helpers the tool started in it go too. The
  // wait blocks until the tool is gone and starts again when a signal interrupts it.
  void kill_and_reap() {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

struct SpawnAttr {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnAttr() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnAttr() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

base::Result<pid_t> spawn(const SidecarCommand& command, const Pipe& out, const Pipe& err) {
  SpawnAttr spawn;
  // The tool gets default signal handling (the program itself ignores SIGPIPE) and an
  // empty mask, in a process group of its own so a kill reaches anything it started.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&spawn.attr, &defaults);
  posix_spawnattr_setsigmask(&spawn.attr, &empty);
  posix_spawnattr_setpgroup(&spawn.attr, 0);
  posix_spawnattr_setflags(&spawn.attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  // A tool that reads its input meets the end at once instead of waiting on the program's
  // terminal.
  posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, out.write.get(), 1);
  posix_spawn_file_actions_adddup2(&spawn.actions, err.write.get(), 2);

  std::string program = command.program.string();
  std::vector<char*> argv;
  // argv points into program and args, so both copies must stay unchanged until posix_spawn
  // returns; the two extra places are for the program name and the closing null.
  argv.reserve(command.args.size() + 2);
  argv.push_back(program.data());
  std::vector<std::string> args = command.args;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc =
      ::posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attr, argv.data(), environ);
  // posix_spawn returns the error number itself, so rc is read and not errno.
  if (rc != 0) return base::fail(errno_text(rc));
  // The lowest share of the cores, set as the tool starts: the threads it makes for its work
  // (later, once its input is open) inherit it.
  if (command.background) ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), kBackgroundNice);
  return pid;
}

// Gives poll its wait, with -1 for no limit. With 20 ms left a stoppable run waits 21, the extra
// one making up for truncation; with 90 s left and no stop possible it waits 60,000 and the loop
// asks again.
int poll_timeout_ms(std::optional<Clock::time_point> deadline, bool stoppable) {
  int ms = stoppable ? 50 : -1;
  if (deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    const int bounded = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, 60'000));
    ms = ms < 0 ? bounded : std::min(ms, bounded);
  }
  return ms;
}

}  // namespace

base::Result<RunOutcome> run(const SidecarCommand& command,
                             std::optional<Clock::time_point> deadline, std::stop_token stop,
                             const std::function<void()>& watch) {
  auto out_pipe = make_pipe();
  if (!out_pipe) return out_pipe.error();
  auto err_pipe = make_pipe();
  if (!err_pipe) return err_pipe.error();
  auto pid = spawn(command, *out_pipe, *err_pipe);
  if (!pid) return pid.error();
  Child child(*pid);
  // A read reports the end only once all write ends are closed; with ours still open the loop
  // would not see the streams finish.
  out_pipe->write.reset();
  err_pipe->write.reset();

  RunOutcome outcome;
  std::array<Fd*, 2> fds{&out_pipe->read, &err_pipe->read};
  std::array<std::string*, 2> sinks{&outcome.out, &outcome.err};
  std::optional<int> status;
  std::array<char, 65536> buffer;
  // A watch needs regular calls even without a stop, so it limits the wait to 50 ms as well.
  const bool stoppable = stop.stop_possible() || watch;

  while (true) {
    // Called first, so that a stop the callback requests takes effect in the same round.
    if (watch) watch();
    if (stop.stop_requested()) {
      child.kill_and_reap();
      return RunOutcome{Ending::Stopped, std::nullopt, {}, {}};
    }
    if (deadline && Clock::now() >= *deadline) {
      child.kill_and_reap();
      return RunOutcome{Ending::TimedOut, std::nullopt, {}, {}};
    }
    const bool streams_open = fds[0]->get() >= 0 || fds[1]->get() >= 0;
    if (!streams_open) {
      status = child.try_reap();
      if (status) break;
      // Both streams closed but the tool has not ended yet: look again shortly.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    std::array<pollfd, 2> polled{};
    // poll skips negative descriptors, so a stream that has already ended can keep its place in
    // the array.
    for (size_t i = 0; i < 2; ++i) polled[i] = pollfd{fds[i]->get(), POLLIN, 0};
    const int ready = ::poll(polled.data(), polled.size(), poll_timeout_ms(deadline, stoppable));
    if (ready < 0 && errno != EINTR) {
      child.kill_and_reap();
      return base::fail(errno_text(errno));
    }
    for (size_t i = 0; i < 2 && ready > 0; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      // One read per ready stream and round keeps both pipes draining; a tool blocked on a full
      // error pipe would otherwise stop writing its output.
      const ssize_t n = ::read(polled[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i]->reset();
      }
    }
  }
  // A tool ended by a signal, like the -1 from try_reap, leaves no exit code.
  if (*status >= 0 && WIFEXITED(*status)) outcome.exit_code = WEXITSTATUS(*status);
  return outcome;
}

}  // namespace video::sidecar
