#include "app/background_lane.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace app {

namespace {

constexpr int kLowestPriority = 19;

}  // namespace

BackgroundLane::BackgroundLane() : thread_([this] { run(); }) {}

BackgroundLane::~BackgroundLane() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  stop_all();
  thread_.join();
}

void BackgroundLane::submit(std::string key, Job job) {
  {
    std::lock_guard lock(mutex_);
    stop_others_locked(key);
    queued_.push_back(Entry{std::move(key), std::move(job), {}});
    if (closing_) queued_.back().stop.request_stop();
  }
  wake_.notify_all();
}

void BackgroundLane::stop_all() {
  {
    std::lock_guard lock(mutex_);
    for (auto& entry : queued_) entry.stop.request_stop();
    if (running_stop_.stop_possible()) running_stop_.request_stop();
  }
  wake_.notify_all();
}

void BackgroundLane::stop_others_locked(std::string_view key) {
  for (auto& entry : queued_) {
    if (entry.key != key) entry.stop.request_stop();
  }
  if (running_stop_.stop_possible() && running_key_ != key) running_stop_.request_stop();
}

void BackgroundLane::run() {
  // Niceness is per thread on Linux; the lane's own work (waiting on its tools) then never
  // competes with the user's.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kLowestPriority);
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return closing_ || !queued_.empty(); });
    if (queued_.empty()) return;
    // Stopped jobs first: they end at once and answer whoever waits for them.
    auto next = std::find_if(queued_.begin(), queued_.end(),
                             [](const Entry& entry) { return entry.stop.stop_requested(); });
    if (next == queued_.end()) next = queued_.begin();
    Entry entry = std::move(*next);
    queued_.erase(next);
    running_key_ = entry.key;
    running_stop_ = entry.stop;
    lock.unlock();
    entry.job(entry.stop.get_token());
    entry = {};  // whatever the job holds goes before the next one runs
    lock.lock();
    running_key_.clear();
    running_stop_ = std::stop_source(std::nostopstate);
  }
}

}  // namespace app
