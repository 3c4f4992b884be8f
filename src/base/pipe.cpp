/*
 * Makes pipes and closes owned descriptors, turning errno into failure text; a reset Fd holds -1,
 * so resetting again closes nothing.
 */
#include "base/pipe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace base {

std::string errno_text(int error) { return std::strerror(error); }

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(errno_text(errno));
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

}  // namespace base
