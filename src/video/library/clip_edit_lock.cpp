/*
 * Keeps one process-wide set of clip paths under edit. The constructor waits until its normalized
 * path is absent, then inserts it; the destructor erases it and wakes the waiters.
 */
#include "video/library/clip_edit_lock.hpp"

#include <condition_variable>
#include <mutex>
#include <set>

namespace video::clip {

namespace {

struct BusyClips {
  std::mutex mutex;
  std::condition_variable freed;
  std::set<std::string> keys;
};

BusyClips& busy_clips() {
  static BusyClips busy;
  return busy;
}

}  // namespace

// Not reentrant: a thread that locks a clip it already holds waits forever.
ClipEditLock::ClipEditLock(const std::filesystem::path& clip_dir)
    : key_(clip_dir.lexically_normal().string()) {
  auto& busy = busy_clips();
  std::unique_lock lock(busy.mutex);
  busy.freed.wait(lock, [&] { return !busy.keys.contains(key_); });
  busy.keys.insert(key_);
}

ClipEditLock::~ClipEditLock() {
  auto& busy = busy_clips();
  {
    std::lock_guard lock(busy.mutex);
    busy.keys.erase(key_);
  }
  busy.freed.notify_all();
}

}  // namespace video::clip
