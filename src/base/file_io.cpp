/*
 * Loops over write until the kernel has taken the whole buffer; a size of 0 returns 0 without a
 * call.
 */
#include "base/file_io.hpp"

#include <unistd.h>

#include <cerrno>

namespace base {

int write_all(int fd, const char* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace base
