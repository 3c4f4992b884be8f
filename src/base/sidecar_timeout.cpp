/*
 * Runs a tool under a time limit and reduces the outcome to its output or one of two failure
 * codes.
 */
#include "base/sidecar_timeout.hpp"

#include <optional>

namespace base::sidecar_timeout {

base::Result<SidecarOutput> run_with_timeout(const sidecar::SidecarCommand& command,
                                             std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> deadline;
  const auto now = Clock::now();
  // A limit beyond what the clock can still represent means no deadline, as now + limit would
  // overflow.
  const auto room =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
  if (limit < room) deadline = now + limit;
  auto outcome = sidecar::run(command, deadline);
  if (!outcome) return base::fail("spawn_failed");
  // No stop token is passed, so any other ending is the deadline.
  if (outcome->ending != sidecar::Ending::Exited) return base::fail("timed_out");
  return SidecarOutput{std::move(outcome->out), std::move(outcome->err), outcome->exit_code == 0};
}

}  // namespace base::sidecar_timeout
