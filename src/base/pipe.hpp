#pragma once

// Owned file descriptors and close-on-exec pipes for the child processes of the program.

#include <string>
#include <utility>

#include "base/result.hpp"

namespace base {

// The system's text for an errno value.
std::string errno_text(int error);

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset();

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

// Close-on-exec, so no child started meanwhile by another thread holds the pipe open
// (which would keep its end-of-file from arriving).
Result<Pipe> make_pipe();

}  // namespace base
