/*
 * Starts the tracker when it is needed, writes command lines to it and hands each answer to the
 * detect or track that waits for it. The state sits behind one lock, which is held to look up or
 * take entries and released before writing, killing, emitting or fulfilling a promise. Each start
 * and each drain raises the generation, so lines and failures of an earlier process are recognised
 * and dropped. A track is registered before its line is sent and leaves on its done event, on a
 * failed send or in a drain.
 */
#include "tracking/tracker_hub.hpp"

#include <cstdio>

#include "base/uuid.hpp"

namespace tracking {

using protocol::TrackerEvent;
namespace event = protocol::event;

TrackerHub::TrackerHub() : shared_(std::make_shared<Shared>()) {}

TrackerHub::Locked TrackerHub::lock() const { return Locked(shared_->mutex, shared_->state); }

base::Result<void> TrackerHub::ensure_running(const Spawner& spawner) const {
  std::uint64_t generation = 0;
  {
    auto state = lock();
    if (state->io) return {};
    // The number is claimed before the slow start, which runs without the lock. If this start
    // takes 5 and a drain moves the generation to 6 meanwhile, the comparison below fails and the
    // new process is killed instead of stored.
    generation = ++state->generation;
  }
  auto io = spawner(*this, generation);
  if (!io) return io.error();
  {
    auto state = lock();
    if (state->generation == generation && !state->io) {
      if (const auto pid = (*io)->pid()) {
        std::fprintf(stderr, "[Tracking] quorvane-tracker started (pid %u)\n", *pid);
      }
      state->io = *io;
      return {};
    }
  }
  // This start lost to a drain or to another start: its process goes at once.
  (*io)->kill();
  return {};
}

base::Result<std::string> TrackerHub::start_track(const protocol::TrackArgs& request,
                                                  std::shared_ptr<EventSink> sink,
                                                  const Spawner& spawner) const {
  if (auto running = ensure_running(spawner); !running) return running.error();
  const std::string id = request.track_id ? *request.track_id : base::random_uuid();
  {
    auto state = lock();
    if (state->tracks.count(id) != 0) return base::fail("A track with this id is already running.");
    // Registered before the line is sent, since the tracker may answer before send returns and
    // handle_line drops events of unknown tracks.
    state->tracks.emplace(id, ActiveTrack{{}, std::move(sink)});
  }
  if (auto sent = send(protocol::track_line(id, request)); !sent) {
    // After a failed write, send has already drained the tracks; this erase covers the case where
    // no process was there to write to.
    lock()->tracks.erase(id);
    return sent.error();
  }
  return id;
}

base::Result<void> TrackerHub::send(const std::string& line) const {
  std::shared_ptr<TrackerIo> io;
  std::uint64_t generation = 0;
  {
    auto state = lock();
    if (!state->io) return base::fail("The tracker is not running.");
    // The process and its generation are copied under one lock so that they belong together. The
    // write happens outside it, so a slow pipe does not block the hub, and the shared pointer
    // keeps the object alive meanwhile.
    io = state->io;
    generation = state->generation;
  }
  auto sent = io->send_line(line);
  if (!sent) {
    // Only the process that failed is drained: a newer one may be running by now.
    drain(generation, "crashed", true);
  }
  return sent;
}

namespace {

// Done is left out because handle_line must also remove its track, and detect and error because
// their ids are optional. The pointer leads into the event and lives as long as it.
const std::string* track_id_of(const TrackerEvent& e) {
  return std::visit(
      [](const auto& kind) -> const std::string* {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, event::Started> ||
                      std::is_same_v<Kind, event::Samples> || std::is_same_v<Kind, event::Ended> ||
                      std::is_same_v<Kind, event::Throttled> ||
                      std::is_same_v<Kind, event::Resumed>) {
          return &kind.id;
        } else {
          return nullptr;
        }
      },
      e);
}

}  // namespace

void TrackerHub::handle_line(std::uint64_t generation, std::string_view line) const {
  auto parsed = protocol::parse_event(line);
  if (!parsed) return;
  const TrackerEvent& e = *parsed;

  std::optional<std::promise<DetectReply>> reply;
  DetectReply answer = base::fail(kTrackerStopped);
  std::shared_ptr<EventSink> sink;
  std::vector<std::promise<void>> waiters;
  {
    auto state = lock();
    // A line still arriving from a drained process must not touch the entries of its successor.
    if (generation != state->generation) return;
    if (const auto* detect = std::get_if<event::Detect>(&e)) {
      if (!detect->result.id) return;
      const auto it = state->pending.find(*detect->result.id);
      if (it == state->pending.end()) return;
      reply = std::move(it->second);
      state->pending.erase(it);
      answer = detect->result;
    } else if (const auto* error = std::get_if<event::Error>(&e)) {
      if (!error->id) return;
      if (const auto it = state->pending.find(*error->id); it != state->pending.end()) {
        reply = std::move(it->second);
        state->pending.erase(it);
        answer = base::fail(error->message);
      } else if (const auto track = state->tracks.find(*error->id); track != state->tracks.end()) {
        // An error is passed on but leaves the track registered; its done event is what removes
        // it.
        sink = track->second.sink;
      } else {
        return;
      }
    } else if (const auto* done = std::get_if<event::Done>(&e)) {
      const auto it = state->tracks.find(done->id);
      if (it == state->tracks.end()) return;
      sink = std::move(it->second.sink);
      waiters = std::move(it->second.waiters);
      state->tracks.erase(it);
    } else if (const std::string* id = track_id_of(e)) {
      const auto it = state->tracks.find(*id);
      if (it == state->tracks.end()) return;
      if (std::holds_alternative<event::Started>(e)) it->second.started = true;
      sink = it->second.sink;
    } else {
      return;  // ready, pong and warm need nothing
    }
  }
  // A waiter that has gone away makes set_value harmless: the shared state simply drops it.
  if (reply) reply->set_value(std::move(answer));
  // The sink hears of the end before the waiters are released, so a cancel that returns knows the
  // done event has been emitted.
  if (sink) sink->emit(e);
  for (auto& waiter : waiters) waiter.set_value();
}

void TrackerHub::playhead(double time_sec) const {
  // The guard is a temporary that dies with the condition, so the lock is free again when send
  // takes it; the mutex is not recursive.
  if (lock()->tracks.empty()) return;
  (void)send(protocol::playhead_line(time_sec));
}

void TrackerHub::cancel_pending_detects() const {
  std::unordered_map<std::string, std::promise<DetectReply>> taken;
  {
    auto state = lock();
    // The promises are moved out so that they are destroyed after the lock is released. An answer
    // that comes later finds no entry and is dropped.
    taken.swap(state->pending);
  }
  // Destroying the promises closes each slot without a result.
}

void TrackerHub::end_unstarted_track(const std::string& track_id) const {
  std::shared_ptr<EventSink> sink;
  std::uint64_t generation = 0;
  {
    auto state = lock();
    const auto it = state->tracks.find(track_id);
    if (it == state->tracks.end() || it->second.started) return;
    sink = it->second.sink;
    generation = state->generation;
  }
  std::fprintf(stderr, "[Tracking] track %s did not start in time; ending the tracker\n",
               track_id.c_str());
  // The sink gets this error first and then the done event from drain, unless the generation has
  // changed in between.
  if (sink) sink->emit(event::Error{track_id, "start-timeout", kTrackerDidNotStart});
  drain(generation, "crashed", true);
}

void TrackerHub::drain(std::optional<std::uint64_t> generation, const std::string& reason,
                       bool kill) const {
  std::shared_ptr<TrackerIo> io;
  std::unordered_map<std::string, std::promise<DetectReply>> pending;
  std::unordered_map<std::string, ActiveTrack> tracks;
  {
    auto state = lock();
    if (generation && *generation != state->generation) return;
    io = std::move(state->io);
    state->io.reset();
    // Raising the number turns away later lines of the old process, makes a start in progress
    // lose, and lets a second drain of the same generation return early, so each promise is
    // fulfilled once.
    ++state->generation;
    pending.swap(state->pending);
    tracks.swap(state->tracks);
  }
  if (kill && io) io->kill();
  for (auto& [id, reply] : pending) reply.set_value(base::fail(kTrackerStopped));
  for (auto& [id, track] : tracks) {
    if (track.sink) track.sink->emit(event::Done{id, reason, std::nullopt});
    for (auto& waiter : track.waiters) waiter.set_value();
  }
}

}  // namespace tracking
