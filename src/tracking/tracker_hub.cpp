#include "tracking/tracker_hub.hpp"

namespace tracking {

void TrackerHub::drain(std::optional<std::uint64_t> generation, const std::string& /*reason*/,
                       bool /*kill*/) {
  std::lock_guard lock(mutex_);
  if (generation && *generation != generation_) return;
  ++generation_;
}

std::uint64_t TrackerHub::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

}  // namespace tracking
