#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace app {

// A lock on "<data dir>/instance.lock" that every running program holds, shared, for as
// long as the object lives, so one program can tell whether another uses the same data
// directory.
class InstanceLock {
 public:
  // Takes the lock; when no other running program holds it, `when_alone` runs first with
  // the lock held alone, so no other program starts work meanwhile. Nothing when the lock
  // file cannot be opened.
  static std::optional<InstanceLock> acquire(const std::filesystem::path& data_dir,
                                             const std::function<void()>& when_alone);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace app
