#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace app {

// Work nobody waits for (the scrubbing copy of the open video) on a thread of its own: one
// job at a time, in the order asked, at the lowest priority, so it never takes a thread or
// a core from what the user asked for. Background work serves what is open now: a job for
// another key stops every earlier job of a different key, and `stop_all` stops every job.
// A stopped job still runs, at once and with its token stopped, so whoever waits for its
// outcome hears of it.
class BackgroundLane {
 public:
  using Job = std::function<void(std::stop_token)>;

  BackgroundLane();
  BackgroundLane(const BackgroundLane&) = delete;
  BackgroundLane& operator=(const BackgroundLane&) = delete;
  // Stops every job, lets each see its stop and joins the thread.
  ~BackgroundLane();

  void submit(std::string key, Job job);
  void stop_all();

 private:
  struct Entry {
    std::string key;
    Job job;
    std::stop_source stop;
  };

  void run();
  void stop_others_locked(std::string_view key);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Entry> queued_;
  // The running job's key and stop, so a later job can stop it.
  std::string running_key_;
  std::stop_source running_stop_{std::nostopstate};
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace app
