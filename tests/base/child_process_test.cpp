#include "base/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "base/pipe.hpp"

namespace {

using base::child::Spawn;

// The test takes in orphans (as init would), so it can see how each one ended.
class ChildProcess : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  // Every process a case started has ended by now or ends at once; none is left unreaped.
  void TearDown() override {
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
  }

  // A process of its own standing in for the studio: `start` runs in it with the write end
  // of a pipe, then it waits to be killed. Gives its pid and the first number it wrote.
  static std::pair<pid_t, pid_t> studio(const std::function<void(int report)>& start) {
    auto report = base::make_pipe();
    EXPECT_TRUE(report.ok());
    const pid_t pid = ::fork();
    if (pid == 0) {
      start(report->write.get());
      while (true) ::pause();
    }
    report->write.reset();
    return {pid, read_number(report->read.get())};
  }

  static pid_t read_number(int fd) {
    std::string text;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') text += c;
    return text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
  }

  // Whether `pid` ends within five minutes, as long as a thrashing machine may take: reaped
  // here once taken in, or by its own parent.
  static bool ends(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < until) {
      const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
      if (reaped == pid) return true;
      if (reaped < 0 && errno == ECHILD && ::kill(pid, 0) != 0 && errno == ESRCH) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // How `pid`, a child of the test, ended: the signal that killed it, else -1.
  static int killing_signal(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -2;
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  }
};

TEST_F(ChildProcess, AToolThatCannotRunIsAFailureWithTheSystemsReason) {
  struct Case {
    const char* program;
    const char* reason;
  };
  char plain_file[] = "/tmp/quorvane-not-a-program.XXXXXX";
  const int fd = ::mkstemp(plain_file);  // mode 0600: not executable, not even for root
  ASSERT_GE(fd, 0);
  ::close(fd);
  for (const auto& c : {Case{"/nonexistent/tool", "No such file or directory"},
                        Case{plain_file, "Permission denied"}}) {
    auto started = base::child::spawn(Spawn{c.program, {}});
    ASSERT_FALSE(started.ok()) << c.program;
    EXPECT_EQ(started.error().message, c.reason) << c.program;
  }
  ::unlink(plain_file);
}

TEST_F(ChildProcess, AChildEndsWhenTheProgramDiesUnexpectedly) {
  const auto [program, child] = studio([](int report) {
    auto started = base::child::spawn(Spawn{"/bin/sleep", {"300"}});
    ::dprintf(report, "%d\n", started.ok() ? *started : -1);
  });
  ASSERT_GT(child, 0);
  ::kill(program, SIGKILL);
  EXPECT_EQ(killing_signal(program), SIGKILL);
  EXPECT_TRUE(ends(child));
}

// A tool in its own group that starts a tool of its own: only the exit road reaches that one.
TEST_F(ChildProcess, EndingSignalsEndWhatTheChildrenStartedAndThenTheProgram) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    const auto [program, grandchild] = studio([](int report) {
      base::child::end_children_on_signals();
      (void)base::child::spawn(
          Spawn{"/bin/sh", {"-c", "sleep 300 & echo $!; wait"}, -1, report, -1, true});
    });
    ASSERT_GT(grandchild, 0) << signal;
    ::kill(program, signal);
    EXPECT_EQ(killing_signal(program), signal);
    EXPECT_TRUE(ends(grandchild)) << signal;
  }
}

TEST_F(ChildProcess, EndAllAndReapLeavesNoChild) {
  auto plain = base::child::spawn(Spawn{"/bin/sleep", {"300"}});
  auto grouped = base::child::spawn(Spawn{"/bin/sleep", {"300"}, -1, -1, -1, true});
  ASSERT_TRUE(plain.ok() && grouped.ok());
  base::child::end_all_and_reap();
  for (pid_t pid : {*plain, *grouped}) {
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "not reaped";
    EXPECT_EQ(::kill(pid, 0), -1) << "still running";
  }
}

}  // namespace
