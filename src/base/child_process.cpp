#include "base/child_process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "base/pipe.hpp"

extern char** environ;

namespace base::child {

namespace {

constexpr int kLowestNice = 19;
constexpr std::array<int, 4> kSignalsReset = {SIGPIPE, SIGINT, SIGTERM, SIGHUP};

// The running children: a pid, negative for the leader of its own process group. Plain
// atomics, so a signal handler may read them; a full table only loses the exit-road kill,
// the death signal still holds.
std::array<std::atomic<pid_t>, 1024> children{};

void remember(pid_t entry) {
  for (auto& slot : children) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, entry)) return;
  }
}

// Between fork and exec only async-signal-safe calls: the other threads' locks are
// copied in whatever state they were.
[[noreturn]] void become_child(const Spawn& spawn, pid_t parent, const char* program,
                               char* const* argv, char* const* envp, int report_fd) {
  const auto fail = [report_fd](int error) {
    (void)!::write(report_fd, &error, sizeof error);
    ::_exit(127);
  };
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  // The parent died before the death signal was set up.
  if (::getppid() != parent) ::_exit(127);
  if (spawn.own_group && ::setpgid(0, 0) != 0) fail(errno);
  if (spawn.lowest_priority) (void)::setpriority(PRIO_PROCESS, 0, kLowestNice);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (int signal : kSignalsReset) ::sigaction(signal, &defaults, nullptr);
  const std::array<int, 3> streams{spawn.stdin_fd, spawn.stdout_fd, spawn.stderr_fd};
  for (int target = 0; target < 3; ++target) {
    int fd = streams[static_cast<std::size_t>(target)];
    if (fd < 0) fd = ::open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    if (fd < 0) fail(errno);
    if (fd == target) {
      ::fcntl(fd, F_SETFD, 0);
    } else if (::dup2(fd, target) < 0) {
      fail(errno);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::execve(program, argv, envp);
  fail(errno);
  ::_exit(127);
}

}  // namespace

Result<pid_t> spawn(const Spawn& spawn) {
  std::string program = spawn.program;
  std::vector<std::string> args = spawn.args;
  std::vector<char*> argv{program.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto report = make_pipe();
  if (!report) return report.error();

  // No handler of the program may run in the child before exec.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    become_child(spawn, parent, program.c_str(), argv.data(), environ, report->write.get());
  }
  const int fork_error = errno;
  // Remembered while the signals are still held: an ending signal that came meanwhile runs
  // its handler as they are let through, and that handler ends only the children it knows.
  if (pid > 0) remember(spawn.own_group ? -pid : pid);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return fail(errno_text(fork_error));
  report->write.reset();

  int error = 0;
  ssize_t n = 0;
  do {
    n = ::read(report->read.get(), &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return pid;  // closed by exec: the program runs
  forget(pid);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return fail(errno_text(error));
}

void forget(pid_t pid) {
  for (auto& slot : children) {
    pid_t entry = slot.load();
    if (entry == pid || entry == -pid) slot.compare_exchange_strong(entry, 0);
  }
}

void end_all() noexcept {
  for (auto& slot : children) {
    const pid_t entry = slot.load();
    if (entry == 0) continue;
    if (entry < 0) ::kill(entry, SIGKILL);  // the whole group
    ::kill(entry < 0 ? -entry : entry, SIGKILL);
  }
}

void end_all_and_reap() noexcept {
  end_all();
  for (auto& slot : children) {
    const pid_t entry = slot.exchange(0);
    if (entry == 0) continue;
    int status = 0;
    while (::waitpid(entry < 0 ? -entry : entry, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

namespace {

void on_ending_signal(int signal) {
  const int saved = errno;
  end_all();
  // The handler was reset to the default action: raised again, the signal ends the program.
  ::raise(signal);
  errno = saved;
}

}  // namespace

void end_children_on_signals() {
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace base::child
