/*
 * Tracks jobs by key and cancels them through shared atomic flags, with one mutex guarding the
 * map. A job polls its own copy of the flag and hands it back when it unregisters.
 */
#include "video/media/thumbnail_jobs.hpp"

namespace video {

CancelFlag ThumbnailJobRegistry::register_job(const std::string& key, ThumbnailJobKind kind) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  for (auto& [other_key, job] : jobs_) {
    if (job.kind == kind) job.cancelled->store(true, std::memory_order_release);
  }
  // A replaced job keeps its flag alive through its own pointer.
  jobs_.insert_or_assign(key, Job{kind, flag});
  return flag;
}

void ThumbnailJobRegistry::unregister_job(const std::string& key, const CancelFlag& flag) {
  std::lock_guard lock(mutex_);
  const auto it = jobs_.find(key);
  // Compares pointer identity, not the flag's value.
  if (it != jobs_.end() && it->second.cancelled == flag) jobs_.erase(it);
}

void ThumbnailJobRegistry::cancel(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto it = jobs_.find(key);
  if (it != jobs_.end()) it->second.cancelled->store(true, std::memory_order_release);
}

bool ThumbnailJobRegistry::contains(const std::string& key) {
  std::lock_guard lock(mutex_);
  return jobs_.contains(key);
}

}  // namespace video
