#pragma once

#include <boost/asio/thread_pool.hpp>

#include "app/background_lane.hpp"

namespace app {

// The async runtime: a worker pool for asynchronous commands, a render pool for the renders
// the user asked for (saves, edits, filmstrips, playable sources; each waits on ffmpeg for
// its whole length; more of them queue there, never in front of a short command), a
// blocking pool for waits that may hang (source checks, cloud status, sign-in redirects),
// so such a wait never starves the workers, and the background lane for work nobody waits
// for (scrubbing copies), which never holds a thread of the others.
struct Runtime {
  boost::asio::thread_pool workers{4};
  boost::asio::thread_pool renders{4};
  boost::asio::thread_pool blocking{8};
  BackgroundLane background;
};

}  // namespace app
