#pragma once

// The one owner of the tracker process and the router of what it answers: the running
// process and its generation, the detects that wait for an answer and the running tracks.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "tracking/protocol.hpp"

namespace tracking {

// Receives the events of one track; shared between threads, never fails to the hub.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const protocol::TrackerEvent& event) = 0;
};

// One running tracker process; shared between threads.
class TrackerIo {
 public:
  virtual ~TrackerIo() = default;
  // Writes one command line (without its newline).
  virtual base::Result<void> send_line(const std::string& line) = 0;
  // Ends the process at once; later writes fail.
  virtual void kill() = 0;
  virtual std::optional<std::uint32_t> pid() const = 0;
};

// What a waiting detect receives: the tracker's answer or a failure text. A slot dropped
// without a value reads as a broken promise on its future.
using DetectReply = base::Result<protocol::DetectResult>;

struct ActiveTrack {
  std::vector<std::promise<void>> waiters;  // cancels waiting for the track's end
  std::shared_ptr<EventSink> sink;
  bool started = false;  // its started event has come
};

struct HubState {
  std::unordered_map<std::string, std::promise<DetectReply>> pending;
  std::unordered_map<std::string, ActiveTrack> tracks;
  std::uint64_t generation = 0;
  std::shared_ptr<TrackerIo> io;
};

class TrackerHub;

// Starts a tracker of the given generation (with its reader, which gets the hub copy).
using Spawner = std::function<base::Result<std::shared_ptr<TrackerIo>>(TrackerHub hub,
                                                                       std::uint64_t generation)>;

// A cheap handle: every copy sees the same state.
class TrackerHub {
 public:
  TrackerHub();

  // The state under the hub's one lock, held as long as the guard lives.
  class Locked {
   public:
    HubState* operator->() { return &state_; }
    HubState& operator*() { return state_; }

   private:
    friend class TrackerHub;
    Locked(std::mutex& mutex, HubState& state) : lock_(mutex), state_(state) {}
    std::unique_lock<std::mutex> lock_;
    HubState& state_;
  };
  Locked lock() const;

  base::Result<void> ensure_running(const Spawner& spawner) const;
  // The track id (the request's or a new UUID), once its line is written.
  base::Result<std::string> start_track(const protocol::TrackArgs& request,
                                        std::shared_ptr<EventSink> sink,
                                        const Spawner& spawner) const;
  base::Result<void> send(const std::string& line) const;
  // One standard-output line of the process of `generation`.
  void handle_line(std::uint64_t generation, std::string_view line) const;
  void playhead(double time_sec) const;
  void cancel_pending_detects() const;
  // A track whose started event has not come: its sink gets an error event saying so and
  // the tracker is ended as stopped (its tracks get done "crashed"). Nothing for a track
  // that started, ended or never was.
  void end_unstarted_track(const std::string& track_id) const;
  // Ends the current generation (only it, when one is given): waiting detects fail, tracks
  // end with a done of `reason`, the process is killed when `kill`.
  void drain(std::optional<std::uint64_t> generation, const std::string& reason, bool kill) const;

  std::uint64_t generation() const { return lock()->generation; }

 private:
  struct Shared {
    std::mutex mutex;
    HubState state;
  };
  std::shared_ptr<Shared> shared_;
};

inline constexpr const char* kTrackerStopped = "The tracker stopped.";
inline constexpr const char* kTrackerDidNotStart =
    "The tracker stopped: it did not start tracking in time.";

}  // namespace tracking
