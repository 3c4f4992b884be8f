#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace video {

// Running thumbnail jobs by cache key, each with a shared cancel flag.
class ThumbnailJobRegistry {
 public:
  struct Job {
    std::string kind;
    std::shared_ptr<std::atomic<bool>> cancelled;
  };

 private:
  std::mutex mutex_;
  std::map<std::string, Job> jobs_;
};

}  // namespace video
