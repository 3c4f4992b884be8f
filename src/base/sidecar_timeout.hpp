#pragma once

#include <chrono>
#include <string>

#include "base/result.hpp"
#include "base/sidecar.hpp"

namespace base::sidecar_timeout {

// What a time-limited run collected; `success` only for exit code 0.
struct SidecarOutput {
  std::string stdout_bytes;
  std::string stderr_bytes;
  bool success = false;
};

inline constexpr std::chrono::seconds kProbeLimit{15};

// Fails only with the codes "spawn_failed" and "timed_out" (the tool killed, reaped and
// its output dropped); a tool that fails is reported through `success`.
base::Result<SidecarOutput> run_with_timeout(const sidecar::SidecarCommand& command,
                                             std::chrono::milliseconds limit);

}  // namespace base::sidecar_timeout
