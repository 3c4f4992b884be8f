/*
 * Starts a program with its standard output on a pipe, collects what it prints, waits for it to
 * end and cuts the version from the first line. One deadline, set before the start, covers both
 * reading and waiting, so the two cannot add up to twice the limit. The order matters: the
 * parent's write end closes before reading and its read end before waiting, and the child is
 * waited for whatever it printed.
 */
#include "app/updater/program_version.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <thread>
#include <vector>

#include "base/pipe.hpp"

extern char** environ;

namespace app::updater {

namespace {

// Tested before each read of up to 512 bytes, so the text can end slightly longer, at most 4095 +
// 512 = 4607 bytes.
constexpr std::size_t kLongestOutput = 4096;

// The child's output until it closes its end, `limit` passes or there is too much.
std::string read_output(int fd, std::chrono::steady_clock::time_point deadline, bool& in_time) {
  std::string text;
  std::array<char, 512> buffer{};
  while (text.size() < kLongestOutput) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Less than a millisecond left is cut to 0 and counts as passed.
    if (left.count() <= 0) {
      in_time = false;
      break;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // After a poll time-out the loop returns to the deadline test, which ends it.
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return text;
}

// The child's exit status once it ends; past the deadline it is killed and nothing is
// answered.
std::optional<int> wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      // SIGKILL cannot be ignored, so this blocking wait collects the child and leaves no zombie.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

base::Result<std::string> program_version(const std::filesystem::path& program,
                                          std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pipe = base::make_pipe();
  if (!pipe) return pipe.error();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe->write.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // argv takes pointers to mutable characters, so the path and the flag are named strings that
  // live through the call.
  std::string path = program.string();
  std::string flag = "--version";
  std::vector<char*> argv{path.data(), flag.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself rather than setting errno.
  if (spawned != 0) return base::fail(base::errno_text(spawned));
  // As long as the parent kept this end open, read_output would never see the end of the output.
  pipe->write.reset();
  bool in_time = true;
  const std::string output = read_output(pipe->read.get(), deadline, in_time);
  pipe->read.reset();  // a program still writing now gets an error, not a full pipe
  const auto ended = wait_until(pid, deadline);
  if (!in_time || !ended) return base::fail("it did not answer in time");
  if (!WIFEXITED(*ended) || WEXITSTATUS(*ended) != 0) return base::fail("it ended with an error");
  const std::string line = output.substr(0, output.find('\n'));
  const auto last = line.find_last_not_of(" \t\r");
  if (last == std::string::npos) return base::fail("it printed no version");
  // For "tool 2.4.0\r", `last` is 9 and `before` is 4, so `first` is 5 and the five characters
  // "2.4.0" are returned. A line of one word has no blank before it and starts at 0.
  const auto before = line.find_last_of(" \t", last);
  const auto first = before == std::string::npos ? 0 : before + 1;
  return line.substr(first, last - first + 1);
}

}  // namespace app::updater
