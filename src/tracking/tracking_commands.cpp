/*
 * Implements the commands behind player tracking and registers them in the command table. Each
 * function works on the shared TrackerHub: it checks its input, makes sure a tracker runs where
 * one is needed, writes one protocol line and, for detect and cancel, waits for the outcome on a
 * future. The matching promise goes into the hub's state, under its lock, before the line is sent.
 * When a detect or cancel wait runs out, the tracker counts as hung and the hub is drained as
 * killed.
 */
#include "tracking/tracking_commands.hpp"

#include <boost/asio/steady_timer.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>

#include "app/runtime.hpp"
#include "base/uuid.hpp"
#include "tracking/channel_sink.hpp"
#include "tracking/requests.hpp"
#include "tracking/tracker_process.hpp"

namespace tracking {

namespace {

using Clock = std::chrono::steady_clock;
using video::icloud_status::LocalAvailability;

// Shortest round-trip decimal without an exponent: 2, 0.5, 12.25.
std::string plain_number(double value) {
  // Fixed notation grows long at the extremes: the largest double has 309 digits and the smallest,
  // 5e-324, takes 326 characters, so 400 bytes hold any finite value.
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buffer, end);
}

// The steady clock is used, so a change of the wall clock during a request does not distort the
// logged time.
std::string elapsed_since(Clock::time_point start) {
  return format_elapsed(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start));
}

}  // namespace

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
  // A negative duration counts as 0 and gives "0ns"; without the clamp the unsigned conversion
  // would wrap to a huge value.
  const auto ns = static_cast<unsigned long long>(std::max<long long>(elapsed.count(), 0));
  struct Unit {
    unsigned long long size;
    int digits;
    const char* name;
  };
  // Units run from large to small and the first that fits wins: 1,500,000 ns is below a second, so
  // it becomes 1 whole ms with remainder 500000 and prints as "1.5ms".
  for (const Unit unit : {Unit{1'000'000'000ull, 9, "s"}, Unit{1'000'000ull, 6, "ms"},
                          Unit{1'000ull, 3, "\u00b5s"}}) {
    if (ns < unit.size) continue;
    std::string text = std::to_string(ns / unit.size);
    std::string fraction = std::to_string(ns % unit.size);
    // The remainder lost its leading zeros in to_string and needs them back: 1,050,000,000 ns
    // leaves 50000000, padded to "050000000" and trimmed to "05", giving "1.05s" and not "1.5s".
    fraction.insert(0, static_cast<std::size_t>(unit.digits) - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return text + unit.name;
  }
  return std::to_string(ns) + "ns";
}

base::Result<void> require_video(app::CommandContext& ctx, const CloudFiles& files,
                                 const std::string& path) {
  std::error_code ec;
  // The system would end the path at an embedded zero byte and so look at another file than the
  // string names. The error_code overload makes a missing or unreadable path a plain false instead
  // of an exception.
  if (path.find('\0') != std::string::npos || !std::filesystem::is_regular_file(path, ec)) {
    return base::fail("The video could not be found.");
  }
  const auto availability = video::icloud_status::check_local_availability(ctx, files, path);
  if (availability == LocalAvailability::NotDownloaded ||
      availability == LocalAvailability::Downloading) {
    return base::fail(
        "This video is still downloading from iCloud \u2014 tracking needs the full file locally "
        "before it can read frames.");
  }
  return {};
}

// The tracker must run before the line is sent, since the line needs a process to go to; a failed
// start is returned as it is.
base::Result<void> tracking_warmup(const TrackerHub& hub, const Spawner& spawner) {
  if (auto running = hub.ensure_running(spawner); !running) return running;
  return hub.send(std::string(protocol::kWarmupLine));
}

// Blocks the calling thread until the tracker answers, the slot is closed or `limit` passes. The
// arguments and the video are checked first, so a bad request never starts a tracker.
base::Result<protocol::DetectResult> tracking_detect(app::CommandContext& ctx,
                                                     const TrackerHub& hub, const Spawner& spawner,
                                                     const CloudFiles& files,
                                                     const protocol::DetectArgs& request,
                                                     std::chrono::milliseconds limit) {
  if (auto valid = protocol::validate(request); !valid) return valid.error();
  if (auto video = require_video(ctx, files, request.video); !video) return video.error();
  std::fprintf(stderr, "[Tracking] detect requested: video=%s timeSec=%s click=(%s,%s)\n",
               request.video.c_str(), plain_number(request.time_sec).c_str(),
               plain_number(request.click.x).c_str(), plain_number(request.click.y).c_str());
  const auto started = Clock::now();
  // Failures after this point go through here, so each is logged with the time it took.
  const auto failed = [&](const std::string& text) -> base::Result<protocol::DetectResult> {
    std::fprintf(stderr, "[Tracking] detect failed in %s: %s\n", elapsed_since(started).c_str(),
                 text.c_str());
    return base::fail(text);
  };

  if (auto running = hub.ensure_running(spawner); !running) return failed(running.error().message);
  const std::string id = base::random_uuid();
  std::future<DetectReply> answer;
  {
    // Registered before the line is written, so the answer always finds its slot.
    std::promise<DetectReply> slot;
    answer = slot.get_future();
    // The locked state is a temporary here and is gone at the end of the statement, so it is not
    // held during the send or the wait.
    hub.lock()->pending.insert_or_assign(id, std::move(slot));
  }
  if (auto sent = hub.send(protocol::detect_line(id, request)); !sent) {
    // No line went out, so no answer will come; the slot is removed or it would stay in `pending`.
    hub.lock()->pending.erase(id);
    return failed(sent.error().message);
  }
  if (answer.wait_for(limit) != std::future_status::ready) {
    hub.lock()->pending.erase(id);
    // Unlike the reader's own drain, this one names no generation.
    hub.drain(std::nullopt, "killed", true);
    return failed("Player detection timed out.");
  }
  // get() throws future_error when the promise was destroyed without a value; an error the tracker
  // reported arrives as a failed reply instead.
  try {
    auto reply = answer.get();
    if (!reply) return failed(reply.error().message);
    std::fprintf(stderr, "[Tracking] detect resolved in %s: method=%s\n",
                 elapsed_since(started).c_str(), reply->method.c_str());
    return std::move(reply).value();
  } catch (const std::future_error&) {
    return failed(kTrackerStopped);  // closed by tracking_cancel_detect
  }
}

// Returns the track's id without waiting for the track to start; what happens to it later reaches
// the page through `on_event`, wrapped in a ChannelSink.
base::Result<std::string> tracking_start(app::CommandContext& ctx, const TrackerHub& hub,
                                         const Spawner& spawner, const CloudFiles& files,
                                         const protocol::TrackArgs& request, app::Channel on_event,
                                         std::chrono::milliseconds start_limit) {
  if (auto valid = protocol::validate(request); !valid) return valid.error();
  if (auto video = require_video(ctx, files, request.video); !video) return video.error();
  auto id = hub.start_track(request, std::make_shared<ChannelSink>(std::move(on_event)), spawner);
  if (!id) return id;
  // The timer holds no thread while it waits; a pool that stops drops it unrun.
  auto timer = std::make_shared<boost::asio::steady_timer>(ctx.runtime.workers, start_limit);
  // The handler holds the timer, which nothing else keeps alive after this function returns. It is
  // not cancelled when the track starts, so end_unstarted_track is called by id for started tracks
  // too.
  timer->async_wait([timer, hub, track = *id](const boost::system::error_code& ec) {
    if (!ec) hub.end_unstarted_track(track);
  });
  return id;
}

void tracking_playhead(const TrackerHub& hub, double time_sec) {
  // Bad values are dropped in silence. -0.0 passes this test, because -0.0 < 0 is false.
  if (!std::isfinite(time_sec) || time_sec < 0) return;
  hub.playhead(time_sec == 0 ? 0.0 : time_sec);  // -0 is written as 0
}

// Asks the tracker to end one track and blocks for at most `limit`. "not-active" means the id was
// not listed, "clean" that the track was gone after the wait, "forced" covers the rest.
std::string tracking_cancel(const TrackerHub& hub, const std::string& track_id,
                            std::chrono::milliseconds limit) {
  std::future<void> ended;
  {
    // The lock spans the lookup and the registration, so the track cannot leave the map in
    // between. It ends with the block, before the send and the wait, so that others can change the
    // state meanwhile.
    auto state = hub.lock();
    const auto it = state->tracks.find(track_id);
    if (it == state->tracks.end()) return "not-active";
    // Registered before the line is written, so the track's done cannot pass unseen.
    std::promise<void> waiter;
    ended = waiter.get_future();
    it->second.waiters.push_back(std::move(waiter));
  }
  if (!hub.send(protocol::cancel_line(track_id))) return "forced";
  if (ended.wait_for(limit) != std::future_status::ready) {
    hub.drain(std::nullopt, "killed", true);
    return "forced";
  }
  // The future becomes ready when the waiter is set, but also when it is destroyed, so the map
  // decides the answer.
  return hub.lock()->tracks.count(track_id) != 0 ? "forced" : "clean";
}

// A tracking_detect that is waiting wakes up and fails with kTrackerStopped.
void tracking_cancel_detect(const TrackerHub& hub) { hub.cancel_pending_detects(); }

void tracking_shutdown(const TrackerHub& hub) { hub.drain(std::nullopt, "killed", true); }

// The handlers copy the `files` pointer, so it stays alive as long as they do. The spawner is made
// anew from the context on each call, and the time limits are the header's defaults.
void register_commands(app::CommandTable& table, CloudFiles files) {
  using app::CommandContext;
  using app::Mode;
  namespace arg = app::arg;
  using protocol::DetectArgs;
  using protocol::TrackArgs;

  table.add(app::make_command("tracking_warmup", Mode::Async, [](CommandContext& ctx) {
    return tracking_warmup(ctx.hub, spawner(ctx));
  }));
  // An error passes through unchanged; a result becomes ordered JSON, which keeps its keys in the
  // order they were inserted.
  table.add(app::make_command(
      "tracking_detect", Mode::Async,
      [files](CommandContext& ctx, DetectArgs request) -> base::Result<nlohmann::ordered_json> {
        auto result = tracking_detect(ctx, ctx.hub, spawner(ctx), files, request);
        if (!result) return result.error();
        return protocol::detect_result_json(*result);
      },
      arg::record<DetectArgs>("request", protocol::read_detect_args)));
  table.add(app::make_command(
      "tracking_start", Mode::Async,
      [files](CommandContext& ctx, TrackArgs request, app::Channel on_event) {
        return tracking_start(ctx, ctx.hub, spawner(ctx), files, request, std::move(on_event));
      },
      arg::record<TrackArgs>("request", protocol::read_track_args), arg::channel("onEvent")));
  // Reports success even when the value was dropped as negative or not finite.
  table.add(app::make_command(
      "tracking_playhead", Mode::Async,
      [](CommandContext& ctx, double time_sec) -> base::Result<void> {
        tracking_playhead(ctx.hub, time_sec);
        return {};
      },
      arg::number("timeSec")));
  // The outcome is an ordinary value, so "not-active" and "forced" are successes for the page, not
  // errors.
  table.add(app::make_command(
      "tracking_cancel", Mode::Async,
      [](CommandContext& ctx, std::string track_id) -> base::Result<std::string> {
        return tracking_cancel(ctx.hub, track_id);
      },
      arg::text("trackId")));
  table.add(app::make_command("tracking_cancel_detect", Mode::Async,
                              [](CommandContext& ctx) -> base::Result<void> {
                                tracking_cancel_detect(ctx.hub);
                                return {};
                              }));
  table.add(app::make_command("tracking_shutdown", Mode::Async,
                              [](CommandContext& ctx) -> base::Result<void> {
                                tracking_shutdown(ctx.hub);
                                return {};
                              }));
}

}  // namespace tracking
