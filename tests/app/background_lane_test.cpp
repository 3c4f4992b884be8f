#include "app/background_lane.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the lane's jobs did, in order, and a gate that holds a job until it is opened or the
// job is stopped.
class Journal {
 public:
  app::BackgroundLane::Job job(std::string name, bool held = false) {
    return [this, name, held](std::stop_token stop) {
      const bool stopped_before = stop.stop_requested();
      note(name + (stopped_before ? " stopped" : " started"));
      if (!held || stopped_before) return;
      // Made before the lock is taken and ended after it is let go: the callback takes it.
      std::stop_callback wake(stop, [this] {
        std::lock_guard inner(mutex_);
        changed_.notify_all();
      });
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return open_ || stop.stop_requested(); });
      entries_.push_back(name + (stop.stop_requested() ? " stopped while running" : " ended"));
      changed_.notify_all();
    };
  }
  void note(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    changed_.notify_all();
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until `count` entries are written, then gives them all.
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entries_.size() >= count; });
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
  bool open_ = false;
};

using Entries = std::vector<std::string>;

TEST(BackgroundLane, RunsOneJobAtATimeInTheOrderAsked) {
  Journal journal;
  app::BackgroundLane lane;
  lane.submit("match", journal.job("first", true));
  EXPECT_EQ(journal.wait_for(1), Entries{"first started"});
  // Same key: nothing is stopped, and the next waits for the running one.
  lane.submit("match", journal.job("second"));
  lane.submit("match", journal.job("third"));
  journal.open();
  EXPECT_EQ(journal.wait_for(4),
            (Entries{"first started", "first ended", "second started", "third started"}));
}

TEST(BackgroundLane, WorkForAnotherKeyStopsEveryEarlierJob) {
  struct Case {
    const char* name;
    bool stop_all;  // closing the video rather than opening another
    Entries expected;
  };
  const Case cases[] = {
      {"another video opened",
       false,
       {"a started", "a stopped while running", "b stopped", "c started"}},
      {"the video closed",
       true,
       {"a started", "a stopped while running", "b stopped", "after started"}},
  };
  for (const auto& c : cases) {
    Journal journal;
    app::BackgroundLane lane;
    lane.submit("one", journal.job("a", true));
    ASSERT_EQ(journal.wait_for(1), Entries{"a started"}) << c.name;
    lane.submit("one", journal.job("b", true));
    if (c.stop_all) {
      lane.stop_all();
      lane.submit("other", journal.job("after"));
    } else {
      lane.submit("other", journal.job("c"));
    }
    EXPECT_EQ(journal.wait_for(4), c.expected) << c.name;
  }
}

TEST(BackgroundLane, StoppedJobsAnswerBeforeTheWantedOneRuns) {
  Journal journal;
  app::BackgroundLane lane;
  lane.submit("blocker", journal.job("blocker", true));
  ASSERT_EQ(journal.wait_for(1), Entries{"blocker started"});
  lane.submit("x", journal.job("x"));
  lane.submit("y", journal.job("y", true));  // stops the blocker and x
  lane.submit("y", journal.job("y again"));
  // x answers at once though it was asked for before y's jobs.
  const auto entries = journal.wait_for(4);
  EXPECT_EQ(entries, (Entries{"blocker started", "blocker stopped while running", "x stopped",
                              "y started"}));
  journal.open();
  EXPECT_EQ(journal.wait_for(6).back(), "y again started");
}

TEST(BackgroundLane, ClosingStopsTheRunningJobAndAnswersTheQueued) {
  Journal journal;
  {
    app::BackgroundLane lane;
    lane.submit("k", journal.job("running", true));
    ASSERT_EQ(journal.wait_for(1), Entries{"running started"});
    lane.submit("k", journal.job("queued", true));
  }
  EXPECT_EQ(journal.wait_for(3),
            (Entries{"running started", "running stopped while running", "queued stopped"}));
}

}  // namespace
