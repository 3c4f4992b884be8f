#include "base/sidecar.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "base/child_process.hpp"
#include "base/executables.hpp"
#include "base/pipe.hpp"

namespace base::sidecar {

using Clock = std::chrono::steady_clock;

base::Result<SidecarCommand> make_command(std::string_view name) {
  auto program = base::find_helper_executable(name);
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
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (!reaped_) kill_and_reap();
  }

  // The wait status once the tool has ended; nothing while it still runs.
  std::optional<int> try_reap() {
    // Looked at without reaping first: the id stays this tool's until it is forgotten.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno != ECHILD) return std::nullopt;
      base::child::forget(pid_);
      reaped_ = true;
      return -1;
    }
    if (info.si_pid == 0) return std::nullopt;
    return reap();
  }

  void kill_and_reap() {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    (void)reap();
  }

  // Stops or continues the tool and everything it started; a kill still ends a held tool.
  void hold(bool held) {
    if (held == held_) return;
    held_ = held;
    ::kill(-pid_, held ? SIGSTOP : SIGCONT);
  }

 private:
  int reap() {
    base::child::forget(pid_);
    int status = 0;
    pid_t r = 0;
    while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return r == pid_ ? status : -1;
  }

  pid_t pid_;
  bool reaped_ = false;
  bool held_ = false;
};

// Tools someone waits for that run now, and when the last of them ended. A background tool
// is held still while any runs and for a moment after, as a save runs its tools one after
// another: then work nobody waits for takes no core, cache or disk from the user's.
std::atomic<int> waited_runs{0};
std::atomic<Clock::rep> last_waited_end{0};
constexpr auto kHoldAfterWaitedRun = std::chrono::milliseconds(300);

class WaitedRun {
 public:
  WaitedRun() { ++waited_runs; }
  WaitedRun(const WaitedRun&) = delete;
  WaitedRun& operator=(const WaitedRun&) = delete;
  ~WaitedRun() {
    last_waited_end = Clock::now().time_since_epoch().count();
    --waited_runs;
  }
};

bool someone_waits() {
  if (waited_runs > 0) return true;
  const Clock::time_point ended{Clock::duration{last_waited_end.load()}};
  return Clock::now() - ended < kHoldAfterWaitedRun;
}

base::Result<pid_t> spawn(const SidecarCommand& command, int in, const Pipe& out, const Pipe& err) {
  // In a process group of its own so a kill reaches anything it started; work nobody waits
  // for runs at the lowest priority, from its first thread on.
  return base::child::spawn(base::child::Spawn{command.program.string(), command.args, in,
                                               out.write.get(), err.write.get(), true,
                                               command.background});
}

// The thread that writes the tool's input. SIGPIPE is blocked on it, so a write to a tool
// that has ended fails with EPIPE; a signal left pending goes with the thread.
class Feeder {
 public:
  Feeder(const Feed& feed, base::Fd in)
      : thread_([&feed, in = std::move(in)]() mutable {
          sigset_t pipe_signal;
          sigemptyset(&pipe_signal);
          sigaddset(&pipe_signal, SIGPIPE);
          pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
          feed(std::move(in));
        }) {}

 private:
  std::jthread thread_;
};

// A larger pipe for a fed tool: its input comes in whole pictures.
constexpr int kFeedPipeSize = 1 << 20;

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
                             const std::function<void()>& watch, const Feed& feed) {
  std::optional<WaitedRun> waited;
  if (!command.background) waited.emplace();
  std::optional<Pipe> in_pipe;
  if (feed) {
    auto made = make_pipe();
    if (!made) return made.error();
    in_pipe = std::move(*made);
    (void)::fcntl(in_pipe->write.get(), F_SETPIPE_SZ, kFeedPipeSize);
  }
  auto out_pipe = make_pipe();
  if (!out_pipe) return out_pipe.error();
  auto err_pipe = make_pipe();
  if (!err_pipe) return err_pipe.error();
  auto pid = spawn(command, in_pipe ? in_pipe->read.get() : -1, *out_pipe, *err_pipe);
  if (!pid) return pid.error();
  // Declared before the tool: on every road out the tool is killed first, which ends the
  // feeder's writes, and then the feeder is joined.
  std::optional<Feeder> feeder;
  Child child(*pid);
  out_pipe->write.reset();
  err_pipe->write.reset();
  if (in_pipe) {
    in_pipe->read.reset();
    feeder.emplace(feed, std::move(in_pipe->write));
  }

  RunOutcome outcome;
  std::array<Fd*, 2> fds{&out_pipe->read, &err_pipe->read};
  std::array<std::string*, 2> sinks{&outcome.out, &outcome.err};
  std::optional<int> status;
  std::array<char, 65536> buffer;
  // A background tool is looked at often enough to be held and let go.
  const bool stoppable = stop.stop_possible() || watch || command.background;

  while (true) {
    if (command.background) child.hold(someone_waits());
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
    for (size_t i = 0; i < 2; ++i) polled[i] = pollfd{fds[i]->get(), POLLIN, 0};
    const int ready = ::poll(polled.data(), polled.size(), poll_timeout_ms(deadline, stoppable));
    if (ready < 0 && errno != EINTR) {
      child.kill_and_reap();
      return base::fail(errno_text(errno));
    }
    for (size_t i = 0; i < 2 && ready > 0; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      const ssize_t n = ::read(polled[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i]->reset();
      }
    }
  }
  if (*status >= 0 && WIFEXITED(*status)) outcome.exit_code = WEXITSTATUS(*status);
  return outcome;
}

}  // namespace base::sidecar
