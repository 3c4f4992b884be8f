#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace video {

enum class ThumbnailJobKind { Generation, Prefetch };

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Running thumbnail jobs by job key, each with a shared cancel flag. The lock is held
// only for the map operations, never while a frame is extracted or an event is sent.
class ThumbnailJobRegistry {
 public:
  struct Job {
    ThumbnailJobKind kind;
    CancelFlag cancelled;
  };

  // Cancels every registered job of the same kind (this key included), then stores the
  // key with a new, unset flag and returns that flag.
  CancelFlag register_job(const std::string& key, ThumbnailJobKind kind);

  // Removes the entry only while it still holds this flag, so a job never removes the
  // registration of a newer job under the same key.
  void unregister_job(const std::string& key, const CancelFlag& flag);

  // Sets the flag of the job under the key; an unknown key does nothing.
  void cancel(const std::string& key);

  bool contains(const std::string& key);

 private:
  std::mutex mutex_;
  std::map<std::string, Job> jobs_;
};

}  // namespace video
