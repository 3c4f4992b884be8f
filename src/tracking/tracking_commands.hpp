#pragma once

// The seven commands through which the page drives player tracking.

#include <chrono>
#include <memory>
#include <string>

#include "app/dispatcher.hpp"
#include "tracking/protocol.hpp"
#include "tracking/tracker_hub.hpp"
#include "video/media/cloud_status.hpp"

namespace tracking {

using CloudFiles = std::shared_ptr<video::icloud_status::CloudFiles>;

inline constexpr std::chrono::milliseconds kDetectLimit{15'000};
inline constexpr std::chrono::milliseconds kCancelLimit{2'000};
// Opening the video and decoding the seed frame; far more means the tracker hangs.
inline constexpr std::chrono::milliseconds kStartLimit{30'000};

// The video must be an existing regular file whose data is all on this machine.
base::Result<void> require_video(app::CommandContext& ctx, const CloudFiles& files,
                                 const std::string& path);

base::Result<void> tracking_warmup(const TrackerHub& hub, const Spawner& spawner);
base::Result<protocol::DetectResult> tracking_detect(
    app::CommandContext& ctx, const TrackerHub& hub, const Spawner& spawner,
    const CloudFiles& files, const protocol::DetectArgs& request,
    std::chrono::milliseconds limit = kDetectLimit);
// Once the track line is written, the track has `start_limit` to report started; a
// tracker that stays silent longer is ended (TrackerHub::end_unstarted_track).
base::Result<std::string> tracking_start(app::CommandContext& ctx, const TrackerHub& hub,
                                         const Spawner& spawner, const CloudFiles& files,
                                         const protocol::TrackArgs& request, app::Channel on_event,
                                         std::chrono::milliseconds start_limit = kStartLimit);
void tracking_playhead(const TrackerHub& hub, double time_sec);
// "clean", "forced" or "not-active".
std::string tracking_cancel(const TrackerHub& hub, const std::string& track_id,
                            std::chrono::milliseconds limit = kCancelLimit);
void tracking_cancel_detect(const TrackerHub& hub);
void tracking_shutdown(const TrackerHub& hub);

// An elapsed time in the largest of s, ms, µs and ns in which it is at least 1.
std::string format_elapsed(std::chrono::nanoseconds elapsed);

void register_commands(app::CommandTable& table,
                       CloudFiles files = std::make_shared<video::icloud_status::LocalFiles>());

}  // namespace tracking
