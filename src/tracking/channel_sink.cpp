#include "tracking/channel_sink.hpp"

namespace tracking {

void ChannelSink::emit(const protocol::TrackerEvent& event) {
  try {
    channel_(protocol::event_json(event));
  } catch (...) {
    // The page has no use for a half-made message, and the hub must go on routing.
  }
}

}  // namespace tracking
