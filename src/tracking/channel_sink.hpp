#pragma once

#include "app/app_handle.hpp"
#include "tracking/tracker_hub.hpp"

namespace tracking {

// The sink of one tracking_start call: each event goes to the page on the call's channel
// in its bridge form. A message that cannot be made or posted is dropped.
class ChannelSink final : public EventSink {
 public:
  explicit ChannelSink(app::Channel channel) : channel_(std::move(channel)) {}
  void emit(const protocol::TrackerEvent& event) override;

 private:
  app::Channel channel_;
};

}  // namespace tracking
