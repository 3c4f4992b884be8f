#pragma once

#include <boost/asio/thread_pool.hpp>

namespace app {

// The async runtime: a worker pool for asynchronous commands and jobs, and a separate
// blocking pool for waits that may hang (source checks, cloud status, sign-in redirects),
// so such a wait never starves the workers.
struct Runtime {
  boost::asio::thread_pool workers{4};
  boost::asio::thread_pool blocking{8};
};

}  // namespace app
