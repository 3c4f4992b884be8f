#include "tracking/tracker_reader.hpp"

#include <sys/wait.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/streambuf.hpp>
#include <cerrno>
#include <cstdio>

#include "base/child_process.hpp"
#include "base/utf8.hpp"
#include "tracking/tracker_process.hpp"

namespace tracking::process {

namespace {

namespace asio = boost::asio;

// Lines longer than this are no protocol line; the stream is then given up.
constexpr std::size_t kMaxLineBytes = 64u << 20;

// One per process: routes standard output into the hub, copies standard error, and
// drains the hub once both streams have ended and the process has exited. Every handler
// runs on one strand, so lines are handled one at a time in the order they were written.
class Reader : public std::enable_shared_from_this<Reader> {
 public:
  Reader(asio::any_io_executor executor, TrackerHub hub, std::uint64_t generation, pid_t pid,
         int out, int err, int exit)
      : strand_(asio::make_strand(executor)),
        hub_(std::move(hub)),
        generation_(generation),
        pid_(pid),
        out_(strand_, out),
        err_(strand_, err),
        exit_(strand_, exit) {}

  void start() {
    asio::dispatch(strand_, [self = shared_from_this()] {
      self->read_out();
      self->read_err();
      self->wait_exit();
    });
  }

 private:
  void read_out() {
    asio::async_read_until(
        out_, out_buf_, '\n',
        [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
          self->on_line(ec, n, self->out_buf_, self->out_, self->out_open_, true);
        });
  }
  void read_err() {
    asio::async_read_until(
        err_, err_buf_, '\n',
        [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
          self->on_line(ec, n, self->err_buf_, self->err_, self->err_open_, false);
        });
  }
  void wait_exit() {
    exit_.async_wait(asio::posix::stream_descriptor::wait_read,
                     [self = shared_from_this()](boost::system::error_code) {
                       self->exited_ = true;
                       self->finish_if_done();
                     });
  }

  void on_line(boost::system::error_code ec, std::size_t n, asio::streambuf& buf,
               asio::posix::stream_descriptor& stream, bool& open, bool is_stdout) {
    if (!ec) {
      std::string line(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + n - 1);
      buf.consume(n);
      deliver(line, is_stdout);
      is_stdout ? read_out() : read_err();
      return;
    }
    // End of the stream (or a read error, or an endless line): what is left is the last line.
    if (ec != asio::error::not_found && buf.size() > 0) {
      const std::string rest(asio::buffers_begin(buf.data()), asio::buffers_end(buf.data()));
      deliver(rest, is_stdout);
    }
    buf.consume(buf.size());
    boost::system::error_code ignored;
    stream.close(ignored);
    open = false;
    finish_if_done();
  }

  void deliver(const std::string& bytes, bool is_stdout) {
    if (is_stdout) {
      hub_.handle_line(generation_, stdout_text(bytes));
    } else {
      std::fputs(stderr_log_line(bytes).c_str(), stderr);
    }
  }

  void finish_if_done() {
    if (out_open_ || err_open_ || !exited_ || finished_) return;
    finished_ = true;
    int status = 0;
    // The process has exited: this reaps it without waiting, once no exit road can kill
    // its id any more.
    base::child::forget(pid_);
    while (::waitpid(pid_, &status, WNOHANG) < 0 && errno == EINTR) {
    }
    hub_.drain(generation_, "crashed", false);
  }

  asio::strand<asio::any_io_executor> strand_;
  TrackerHub hub_;
  const std::uint64_t generation_;
  const pid_t pid_;
  asio::posix::stream_descriptor out_;
  asio::posix::stream_descriptor err_;
  asio::posix::stream_descriptor exit_;
  asio::streambuf out_buf_{kMaxLineBytes};
  asio::streambuf err_buf_{kMaxLineBytes};
  bool out_open_ = true;
  bool err_open_ = true;
  bool exited_ = false;
  bool finished_ = false;
};

}  // namespace

std::string stdout_text(std::string_view bytes) { return base::to_valid_utf8(bytes); }

std::string stderr_log_line(std::string_view bytes) {
  const std::string text = base::to_valid_utf8(bytes);
  return "[Tracking][sidecar] " + std::string(protocol::trim_trailing_white_space(text)) + "\n";
}

void start_reader(asio::any_io_executor executor, TrackerHub hub, std::uint64_t generation,
                  pid_t pid, int out_fd, int err_fd, int exit_fd) {
  std::make_shared<Reader>(std::move(executor), std::move(hub), generation, pid, out_fd, err_fd,
                           exit_fd)
      ->start();
}

}  // namespace tracking::process
