#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "base/sidecar.hpp"
#include "base/sidecar_timeout.hpp"
#include "support/fake_app.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::sidecar::SidecarCommand;
using testing_support::TempDir;

SidecarCommand shell_command(std::string script) { return {"/bin/sh", {"-c", std::move(script)}}; }

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// A file of /proc as it reads now; "" for a process that is gone meanwhile (reading one
// through a stream throws).
std::string proc_text(const fs::path& file) {
  std::string text;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char piece[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, piece, sizeof piece)) > 0) text.append(piece, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// Gone, or at most a zombie waiting for init: it runs no more.
bool process_gone(pid_t pid) {
  const std::string text = proc_text("/proc/" + std::to_string(pid) + "/stat");
  if (text.empty()) return true;
  const auto close = text.rfind(')');
  return close != std::string::npos && text.substr(close + 2, 1) == "Z";
}

pid_t read_pid(const fs::path& file) {
  for (int i = 0; i < 200 && !fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
  std::ifstream in(file);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

struct RunCase {
  const char* name;
  const char* script;
  const char* out;
  const char* err;
  bool success;
};

TEST(SidecarRunner, CollectsOutputAndReportsTheExit) {
  const RunCase cases[] = {
      {"writes_nothing", "true", "", "", true},
      {"one_line_zero", "echo 0", "0", "", true},
      {"both_streams_in_order", "echo a; echo b >&2; echo c", "a\nc", "b", true},
      {"exit_code_one_still_answers", "echo partial; exit 1", "partial", "", false},
      {"killed_by_a_signal", "kill -9 $$", "", "", false},
      {"large_output", "head -c 300000 /dev/zero | tr '\\0' x; echo", nullptr, "", true},
  };
  for (const auto& c : cases) {
    auto run = base::sidecar_timeout::run_with_timeout(shell_command(c.script), 10s);
    ASSERT_TRUE(run.ok()) << c.name << ": " << run.error().message;
    if (c.out != nullptr) {
      EXPECT_EQ(trimmed(run->stdout_bytes), c.out) << c.name;
    } else {
      EXPECT_EQ(trimmed(run->stdout_bytes).size(), 300000u) << c.name;
    }
    EXPECT_EQ(trimmed(run->stderr_bytes), c.err) << c.name;
    EXPECT_EQ(run->success, c.success) << c.name;
  }
}

TEST(SidecarRunner, BackgroundWorkRunsAtTheLowestPriority) {
  // Fields 19 and 41 of a process's stat line: its nice value and its scheduling policy, both
  // inherited by what it starts. Not the idle class: it would never finish on a busy machine.
  const auto priority_of_a_run = [](bool background) {
    auto command = shell_command("sleep 0.2; cut -d' ' -f19,41 /proc/self/stat");
    command.background = background;
    auto run = base::sidecar_timeout::run_with_timeout(command, 10s);
    return run.ok() ? trimmed(run->stdout_bytes) : run.error().message;
  };
  EXPECT_EQ(priority_of_a_run(true), "19 0");
  EXPECT_EQ(priority_of_a_run(false), std::to_string(::getpriority(PRIO_PROCESS, 0)) + " 0");
}

// The state letter of a process's stat line ("T" while it is stopped), or 0 when it is gone.
char process_state(pid_t pid) {
  const std::string text = proc_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// This process's child whose command line holds `marker`, or 0. Processes come and go
// while it looks: whatever cannot be read is passed over.
pid_t child_with(const std::string& marker) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const auto name = entry.path().filename().string();
    if (!std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    if (proc_text(entry.path() / "cmdline").find(marker) == std::string::npos) continue;
    const std::string line = proc_text(entry.path() / "stat");
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 4 < line.size() &&
        std::atoi(line.c_str() + close + 4) == ::getpid()) {
      return std::atoi(name.c_str());
    }
  }
  return 0;
}

// Waits for `done`, at most `limit`, as long as a busy machine takes.
template <class Check>
bool eventually(Check done, std::chrono::seconds limit = 120s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Ends the waited tool of the test below on every way out, before its threads are joined:
// a held copy waits for that tool, so a failed check would hang instead of reporting.
struct ReleaseOnExit {
  fs::path file;
  ~ReleaseOnExit() { std::ofstream{file}; }
};

// A copy nobody waits for stands still while a save's tool runs, and finishes after it.
TEST(SidecarRunner, BackgroundToolHoldsStillWhileAToolSomeoneWaitsForRuns) {
  TempDir dir;
  const auto started = dir.path() / "waited-started";
  const auto release = dir.path() / "release";
  std::jthread waited([&] {
    (void)base::sidecar::run_to_end(shell_command("touch '" + started.string() +
                                                  "'; while [ ! -e '" + release.string() +
                                                  "' ]; do sleep 0.02; done"));
  });
  const ReleaseOnExit release_before_the_waited_run_is_joined{release};
  ASSERT_TRUE(eventually([&] { return fs::exists(started); }));

  const std::string marker = (dir.path() / "background").string();
  // Shell builtins only: a shell held while it waits for a command it started (by vfork)
  // would show as "D", not "T".
  auto background = shell_command(": '" + marker +
                                  "'; i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done; "
                                  "echo finished");
  background.background = true;
  std::atomic<bool> released{false};
  std::atomic<bool> finished_before_release{false};
  std::optional<base::Result<base::sidecar::RunOutcome>> outcome;
  std::atomic<bool> ended{false};
  std::jthread copy([&] {
    outcome.emplace(base::sidecar::run_to_end(background));
    finished_before_release = !released;
    ended = true;
  });
  const ReleaseOnExit release_before_the_copy_is_joined{release};
  pid_t pid = 0;
  ASSERT_TRUE(eventually([&] { return ended || (pid = child_with(marker)) != 0; }));
  EXPECT_TRUE(eventually([&] { return ended || process_state(pid) == 'T'; })) << "never held";
  EXPECT_EQ(process_state(pid), 'T') << "the background tool ran beside the waited one";

  released = true;
  std::ofstream{release};
  waited.join();
  copy.join();
  EXPECT_FALSE(finished_before_release);
  ASSERT_TRUE(outcome && outcome->ok());
  EXPECT_EQ((*outcome)->exit_code, 0);
  EXPECT_EQ(trimmed((*outcome)->out), "finished");
}

TEST(SidecarRunner, MissingToolIsASpawnFailure) {
  TempDir dir;
  auto run = base::sidecar_timeout::run_with_timeout({dir.path() / "no-such-tool", {}}, 1s);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().message, "spawn_failed");
  EXPECT_FALSE(base::sidecar::make_command("no-such-tool-quorvane").ok());
  EXPECT_TRUE(base::sidecar::make_command("ffprobe").ok());
}

// A run of a script that writes its pid to `pid_file`, cut short by its time limit. A busy
// machine may end a run before the script got that far, so the limit grows until it does.
struct CutShort {
  std::string failure;
  pid_t pid = 0;
  std::chrono::steady_clock::duration took{};
  std::chrono::milliseconds limit{};
};

CutShort run_cut_short(const std::string& script, const fs::path& pid_file) {
  for (std::chrono::milliseconds limit = 300ms; limit <= 40s; limit *= 2) {
    fs::remove(pid_file);
    const auto started = std::chrono::steady_clock::now();
    auto run = base::sidecar_timeout::run_with_timeout(shell_command(script), limit);
    const auto took = std::chrono::steady_clock::now() - started;
    std::ifstream in(pid_file);
    pid_t pid = 0;
    if (in >> pid && pid > 0)
      return {run.ok() ? "ran to its end" : run.error().message, pid, took, limit};
  }
  return {"the script never started", 0, {}, {}};
}

TEST(SidecarRunner, HangingToolIsKilledAndReaped) {
  TempDir dir;
  const auto pid_file = dir.path() / "pid";
  const auto run =
      run_cut_short("echo early; echo $$ > '" + pid_file.string() + "'; exec sleep 30", pid_file);
  EXPECT_EQ(run.failure, "timed_out");
  EXPECT_LT(run.took, run.limit + 10s);
  const pid_t pid = run.pid;
  ASSERT_GT(pid, 0);
  // Reaped: not even a zombie of ours is left.
  EXPECT_EQ(::kill(pid, 0), -1);
}

TEST(SidecarRunner, EndedToolWithStreamsStillOpenTimesOutAndItsChildrenDie) {
  TempDir dir;
  const auto pid_file = dir.path() / "pid";
  const auto run =
      run_cut_short("sleep 30 & echo $! > '" + pid_file.string() + "'; exit 0", pid_file);
  EXPECT_EQ(run.failure, "timed_out");
  const pid_t pid = run.pid;
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 3000 && !process_gone(pid); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(process_gone(pid));
}

TEST(SidecarRunner, StopRequestEndsARenderAndReapsIt) {
  TempDir dir;
  const auto pid_file = dir.path() / "pid";
  std::stop_source stop;
  std::jthread stopper([&] {
    read_pid(pid_file);
    stop.request_stop();
  });
  auto run = base::sidecar::run_to_end(
      shell_command("echo $$ > '" + pid_file.string() + "'; exec sleep 30"), stop.get_token());
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->ending, base::sidecar::Ending::Stopped);
  EXPECT_EQ(::kill(read_pid(pid_file), 0), -1);
}

// A watcher sees the files a silent tool writes while it runs, and can stop it.
TEST(SidecarRunner, AWatcherFollowsASilentToolAndCanStopIt) {
  TempDir dir;
  const auto mark = dir.path() / "mark";
  const auto pid_file = dir.path() / "pid";
  std::stop_source stop;
  int calls = 0;
  bool saw_mark = false;
  auto run =
      base::sidecar::run(shell_command("echo $$ > '" + pid_file.string() + "'; sleep 0.2; touch '" +
                                       mark.string() + "'; exec sleep 30"),
                         std::nullopt, stop.get_token(), [&] {
                           ++calls;
                           if (fs::exists(mark) && !saw_mark) {
                             saw_mark = true;
                             stop.request_stop();
                           }
                         });
  ASSERT_TRUE(run.ok());
  EXPECT_TRUE(saw_mark);
  EXPECT_GE(calls, 3) << "called while the tool was quiet, not only on output";
  EXPECT_EQ(run->ending, base::sidecar::Ending::Stopped);
  EXPECT_TRUE(process_gone(read_pid(pid_file)));
}

// What a feeder wrote before its writes ended, and how they ended.
struct Fed {
  std::size_t bytes = 0;
  bool refused = false;  // a write failed: the tool no longer reads
};

base::sidecar::Feed feed_bytes(std::size_t total, Fed& fed) {
  return [total, &fed](base::Fd in) {
    const std::string piece(64 * 1024, 'x');
    while (fed.bytes < total) {
      const auto n = ::write(in.get(), piece.data(), std::min(piece.size(), total - fed.bytes));
      if (n <= 0) {
        fed.refused = true;
        return;
      }
      fed.bytes += static_cast<std::size_t>(n);
    }
  };
}

// A tool's input written on its own thread: read whole, left unread (the writes fail
// without a signal ending the program), or cut off by a stop while a write waits.
TEST(SidecarRunner, FedInputEndsWithTheToolOnEveryRoad) {
  constexpr std::size_t kTotal = 5 * 1024 * 1024;
  {
    Fed fed;
    auto run = base::sidecar::run_to_end(shell_command("wc -c"), {}, feed_bytes(kTotal, fed));
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(trimmed(run->out), std::to_string(kTotal));
    EXPECT_FALSE(fed.refused);
  }
  {
    Fed fed;
    auto run = base::sidecar::run_to_end(shell_command("head -c 10 >/dev/null"), {},
                                         feed_bytes(kTotal, fed));
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_TRUE(fed.refused);
    EXPECT_LT(fed.bytes, kTotal);
  }
  {
    TempDir dir;
    const auto pid_file = dir.path() / "pid";
    std::stop_source stop;
    std::jthread stopper([&] {
      read_pid(pid_file);
      stop.request_stop();
    });
    Fed fed;
    auto run = base::sidecar::run_to_end(
        shell_command("echo $$ > '" + pid_file.string() + "'; exec sleep 30"), stop.get_token(),
        feed_bytes(kTotal, fed));
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->ending, base::sidecar::Ending::Stopped);
    EXPECT_TRUE(fed.refused);
    EXPECT_TRUE(process_gone(read_pid(pid_file)));
  }
}

}  // namespace
