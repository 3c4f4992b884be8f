// Runs the tracker program as a child with pipes on its standard streams, as the studio does.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

class TrackerPipe {
 public:
  // With viaMiddle set, the tracker is started by a middle process that orphan() ends.
  // stderrPath, when given, receives the tracker's standard error; binary replaces the
  // tracker of this build (a benchmark's baseline).
  explicit TrackerPipe(bool viaMiddle = false, const std::string& stderrPath = "",
                       const std::string& binary = QUORVANE_TRACKER_BIN) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    signal(SIGPIPE, SIG_IGN);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    if (!stderrPath.empty())
      posix_spawn_file_actions_addopen(&fa, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    std::string bin = binary;
    char* argv[] = {bin.data(), nullptr};
    if (viaMiddle) {
      middle_ = fork();
      if (middle_ == 0) {
        pid_t grandchild;
        posix_spawn(&grandchild, bin.c_str(), &fa, nullptr, argv, environ);
        while (true) pause();
      }
    } else {
      posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv, environ);
    }
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  // Ends the middle process: the tracker's parent is gone.
  void orphan() {
    if (middle_ <= 0) return;
    kill(middle_, SIGKILL);
    waitpid(middle_, nullptr, 0);
    middle_ = -1;
  }
  ~TrackerPipe() {
    orphan();
    if (in_ >= 0) close(in_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  TrackerPipe(const TrackerPipe&) = delete;
  TrackerPipe& operator=(const TrackerPipe&) = delete;

  bool send(const std::string& line) {
    std::string data = line + "\n";
    return write(in_, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  }
  bool send(const char* line) { return send(std::string(line)); }
  bool send(const nlohmann::json& cmd) { return send(cmd.dump()); }
  void closeInput() {
    close(in_);
    in_ = -1;
  }

  // The next line, or none when the time runs out or the tracker closed its output.
  std::optional<std::string> line(double timeoutSec = 10) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long>(timeoutSec * 1000));
    while (true) {
      auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        lines_.push_back(l);
        return l;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[65536];
      ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) {
        eof_ = true;
        return std::nullopt;
      }
      buffer_.append(chunk, n);
    }
  }

  // The limits only end a test whose tracker is stuck: a busy machine may take its time.
  std::optional<nlohmann::json> event(double timeoutSec = 180) {
    auto l = line(timeoutSec);
    if (!l) return std::nullopt;
    return nlohmann::json::parse(*l, nullptr, false);
  }

  // Events up to and including the first that satisfies stop.
  std::vector<nlohmann::json> until(const std::function<bool(const nlohmann::json&)>& stop,
                                    double timeoutSec = 600) {
    std::vector<nlohmann::json> seen;
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long>(timeoutSec * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
      auto e =
          event(std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count());
      if (!e) break;
      seen.push_back(*e);
      if (stop(*e)) break;
    }
    return seen;
  }

  // True when the output closes (the tracker exited) within the time.
  bool closesWithin(double timeoutSec) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long>(timeoutSec * 1000));
    while (!eof_) {
      double left =
          std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || (!line(left) && !eof_)) return false;
    }
    return true;
  }

  int exitStatus() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  pid_t pid_ = -1, middle_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
  bool eof_ = false;
  std::vector<std::string> lines_;
};

inline bool isEvent(const nlohmann::json& e, const char* name) {
  return e.is_object() && e.value("event", "") == name;
}
