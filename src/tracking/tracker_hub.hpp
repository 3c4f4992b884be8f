#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace tracking {

// Owner of the tracker process, its generation and its pending requests.
class TrackerHub {
 public:
  // Ends the current generation: the process (killed when `kill`), waiting detects and
  // active tracks leave the hub. A generation other than the current one does nothing.
  void drain(std::optional<std::uint64_t> generation, const std::string& reason, bool kill);

  std::uint64_t generation() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t generation_ = 0;
};

}  // namespace tracking
