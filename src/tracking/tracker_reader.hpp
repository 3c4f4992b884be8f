#pragma once

// The reader of one tracker process, started by spawn_process.

#include <sys/types.h>

#include <boost/asio/any_io_executor.hpp>
#include <cstdint>

#include "tracking/tracker_hub.hpp"

namespace tracking::process {

// Takes ownership of the process's standard output and error and of a pidfd that becomes
// readable when it exits; reads them on `executor` until the process has ended.
void start_reader(boost::asio::any_io_executor executor, TrackerHub hub, std::uint64_t generation,
                  pid_t pid, int out_fd, int err_fd, int exit_fd);

}  // namespace tracking::process
