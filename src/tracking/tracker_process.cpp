/*
 * Starts the tracker as a child process with pipes on its three standard streams and wraps it as a
 * TrackerIo. The write end of its input goes to ProcessIo, while the read ends of its output and
 * error streams go to the reader, which reports to the hub under the given generation. Two
 * descriptors name the process, one to kill it and one for the reader. The spawner at the end ties
 * this to the program's location and the worker executor.
 */
#include "tracking/tracker_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/runtime.hpp"
#include "base/child_process.hpp"
#include "base/executables.hpp"
#include "base/pipe.hpp"
#include "tracking/tracker_reader.hpp"

namespace tracking::process {

namespace {

using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;

using base::errno_text;
using base::Fd;
using base::make_pipe;
using base::Pipe;

base::Result<pid_t> spawn(const TrackerCommand& command, const Pipe& in, const Pipe& out,
                          const Pipe& err) {
  return base::child::spawn(base::child::Spawn{command.program.string(), command.args,
                                               in.read.get(), out.write.get(), err.write.get()});
}

// The TrackerIo of one process. Writes are serialised by their own lock; kill never
// takes it, so a write stuck on a full pipe cannot hold up a drain: the kill closes the
// pipe's far end and the write fails.
class ProcessIo final : public TrackerIo {
 public:
  ProcessIo(std::uint32_t pid, Fd stdin_fd, std::shared_ptr<Fd> pidfd,
            std::chrono::milliseconds write_limit)
      : pid_(pid),
        stdin_(std::move(stdin_fd)),
        pidfd_(std::move(pidfd)),
        write_limit_(write_limit) {}

  base::Result<void> send_line(const std::string& line) override {
    std::lock_guard lock(write_mutex_);
    // Tested after the lock is taken, so a writer that queued behind a stuck one sees a kill that
    // happened while it waited.
    if (killed_.load()) return base::fail("The tracker is not running.");
    const std::string text = line + "\n";
    // One deadline covers the whole line, however many partial writes it takes. A failure can
    // leave part of the line in the pipe; the hub answers a failed send with a drain.
    const auto deadline = Clock::now() + write_limit_;
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(stdin_.get(), text.data() + done, text.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      // A signal that interrupts the write is no failure. EAGAIN means the pipe is full, and the
      // code below waits for room.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return talk_failure(errno_text(errno));
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return talk_failure("the tracker does not take its input");
      pollfd polled{stdin_.get(), POLLOUT, 0};
      // The cast above rounds down, so one millisecond is added to avoid waking before the
      // deadline: with 2.7 ms left, left is 2 and poll waits 3. A poll that times out goes round
      // once more and fails on the deadline.
      if (::poll(&polled, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) {
        return talk_failure(errno_text(errno));
      }
    }
    return {};
  }

  void kill() override {
    // The exchange lets one caller through, so the signal is sent once even when several threads
    // kill together.
    if (killed_.exchange(true)) return;
    // The pidfd names exactly this process, even once it has been reaped.
    (void)::syscall(SYS_pidfd_send_signal, pidfd_->get(), SIGKILL, nullptr, 0);
  }

  std::optional<std::uint32_t> pid() const override { return pid_; }

 private:
  static base::Result<void> talk_failure(const std::string& detail) {
    return base::fail("Could not talk to the tracker: " + detail);
  }

  const std::uint32_t pid_;
  std::mutex write_mutex_;
  std::atomic<bool> killed_{false};
  Fd stdin_;  // closed with the last reference, which lets a live tracker leave by itself
  std::shared_ptr<Fd> pidfd_;
  const std::chrono::milliseconds write_limit_;
};

}  // namespace

base::Result<std::shared_ptr<TrackerIo>> spawn_process(TrackerHub hub, std::uint64_t generation,
                                                       const TrackerCommand& command,
                                                       asio::any_io_executor executor,
                                                       std::chrono::milliseconds write_limit) {
  const auto start_failure = [](const std::string& detail) {
    return base::fail("Could not start the tracker: " + detail);
  };
  auto in = make_pipe();
  if (!in) return start_failure(in.error().message);
  auto out = make_pipe();
  if (!out) return start_failure(out.error().message);
  auto err = make_pipe();
  if (!err) return start_failure(err.error().message);
  auto pid = spawn(command, *in, *out, *err);
  if (!pid) return start_failure(pid.error().message);
  // The parent gives up its copies of the child's ends. While it held a write end, reading the
  // output would never reach end of file, and while it held the input's read end, writing to a
  // dead tracker would not fail.
  in->read.reset();
  out->write.reset();
  err->write.reset();

  // A process handle that cannot be mistaken for a later process with the same id.
  auto pidfd = std::make_shared<Fd>(static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)));
  // The duplicate gives the reader a descriptor of its own, so it and ProcessIo can close theirs
  // independently.
  Fd exit_fd(pidfd->get() >= 0 ? ::fcntl(pidfd->get(), F_DUPFD_CLOEXEC, 0) : -1);
  // The other flags are kept and O_NONBLOCK is added, which the deadline in send_line depends on.
  // The two ends of a pipe have separate flags, so the tracker's own input still blocks.
  const int flags = ::fcntl(in->write.get(), F_GETFL);
  if (pidfd->get() < 0 || exit_fd.get() < 0 || flags < 0 ||
      ::fcntl(in->write.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    // The error text is taken first because the calls below can overwrite errno.
    const std::string detail = errno_text(errno);
    ::kill(*pid, SIGKILL);
    // No reader exists yet, so the child must be reaped here or it would stay a zombie. It is
    // forgotten before waitpid, while its number cannot yet belong to another process.
    base::child::forget(*pid);
    int status = 0;
    while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
    return start_failure(detail);
  }

  auto io = std::make_shared<ProcessIo>(static_cast<std::uint32_t>(*pid), std::move(in->write),
                                        pidfd, write_limit);
  // release hands the raw descriptors to the reader, so the local owners no longer close them on
  // return.
  start_reader(std::move(executor), std::move(hub), generation, *pid, out->read.release(),
               err->read.release(), exit_fd.release());
  return std::shared_ptr<TrackerIo>(std::move(io));
}

}  // namespace tracking::process

namespace tracking {

Spawner spawner(app::CommandContext& ctx) {
  boost::asio::any_io_executor executor = ctx.runtime.workers.get_executor();
  // The executor is captured by value, so the spawner holds no reference to the command context.
  // The program is looked up at each start, not once when the spawner is made.
  return [executor](TrackerHub hub,
                    std::uint64_t generation) -> base::Result<std::shared_ptr<TrackerIo>> {
    auto program = base::find_helper_executable("quorvane-tracker");
    if (!program) {
      return base::fail(
          "Could not find the tracker: no executable named quorvane-tracker beside the program or "
          "on PATH");
    }
    return process::spawn_process(std::move(hub), generation, process::TrackerCommand{*program, {}},
                                  executor);
  };
}

}  // namespace tracking
