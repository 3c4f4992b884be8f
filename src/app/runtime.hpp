#pragma once

#include <boost/asio/thread_pool.hpp>

namespace app {

// The async runtime: a worker pool for asynchronous commands, a render pool for saves and
// frame jobs (each waits on ffmpeg for its whole length; more of them queue there, never
// in front of a short command), and a blocking pool for waits that may hang (source
// checks, cloud status, sign-in redirects), so such a wait never starves the workers.
struct Runtime {
  boost::asio::thread_pool workers{4};
  boost::asio::thread_pool renders{4};
  boost::asio::thread_pool blocking{8};
};

}  // namespace app
