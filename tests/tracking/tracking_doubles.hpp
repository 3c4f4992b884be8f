#pragma once

// Stand-ins around the hub: a TrackerIo that records lines and may answer them, a sink
// that records the page's form of each event, and a spawner of such stand-ins.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tracking/protocol.hpp"
#include "tracking/tracker_hub.hpp"

namespace tracking_doubles {

class FakeIo : public tracking::TrackerIo {
 public:
  // Called with each written line, outside the hub's lock, as a tracker would answer.
  std::function<void(const std::string& line)> on_line;
  std::atomic<bool> fail_writes{false};

  base::Result<void> send_line(const std::string& line) override {
    {
      std::lock_guard lock(mutex_);
      if (killed_) return base::fail("The tracker is not running.");
      if (fail_writes) return base::fail("Could not talk to the tracker: Broken pipe");
      lines_.push_back(line);
    }
    if (on_line) on_line(line);
    return {};
  }
  void kill() override {
    std::lock_guard lock(mutex_);
    ++kills_;
    killed_ = true;
  }
  std::optional<std::uint32_t> pid() const override { return 42; }

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  int kills() const {
    std::lock_guard lock(mutex_);
    return kills_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  int kills_ = 0;
  bool killed_ = false;
};

class RecordingSink : public tracking::EventSink {
 public:
  void emit(const tracking::protocol::TrackerEvent& event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(tracking::protocol::event_json(event).dump());
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// Hands out one FakeIo per start and remembers each with its generation.
struct FakeSpawner {
  struct Started {
    std::uint64_t generation;
    std::shared_ptr<FakeIo> io;
  };
  std::mutex mutex;
  std::vector<Started> started;
  std::function<void(FakeIo&, tracking::TrackerHub, std::uint64_t)> prepare;

  tracking::Spawner spawner() {
    return [this](tracking::TrackerHub hub,
                  std::uint64_t generation) -> base::Result<std::shared_ptr<tracking::TrackerIo>> {
      auto io = std::make_shared<FakeIo>();
      if (prepare) prepare(*io, hub, generation);
      std::lock_guard lock(mutex);
      started.push_back({generation, io});
      return std::shared_ptr<tracking::TrackerIo>(io);
    };
  }
  std::shared_ptr<FakeIo> last() {
    std::lock_guard lock(mutex);
    return started.empty() ? nullptr : started.back().io;
  }
};

}  // namespace tracking_doubles
