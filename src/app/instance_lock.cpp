/*
 * Tells whether another program uses the same data directory by means of flock on one open
 * descriptor: a non-blocking exclusive try decides whether the callback runs, then the same
 * descriptor takes the shared lock that the object keeps until it closes it.
 */
#include "app/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace app {

namespace {

int flock_retrying(int fd, int operation) {
  int result = 0;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& data_dir,
                                                  const std::function<void()>& when_alone) {
  const auto file = data_dir / "instance.lock";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::nullopt;
  // Owns the descriptor from here, so a failed lock or a throwing callback still closes it.
  InstanceLock lock(fd);
  if (flock_retrying(fd, LOCK_EX | LOCK_NB) == 0) when_alone();
  // Shared from here on; while another program is alone with the lock (its start-up
  // clean-up), this waits for it.
  if (flock_retrying(fd, LOCK_SH) != 0) return std::nullopt;
  return lock;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  // The descriptor held before passes to `other` and closes with it.
  std::swap(fd_, other.fd_);
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace app
