/*
 * Builds the message for a full disk and recognizes one in a tool's output.
 */
#include "base/disk_full.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace base {

namespace {

// One decimal in megabytes (gigabytes from 1000 MB on), never "0.0".
std::string size_text(std::uint64_t bytes) {
  // The floor makes 0 bytes read as "0.1 MB".
  const double megabytes = std::max(0.1, static_cast<double>(bytes) / 1e6);
  char text[32];
  if (megabytes >= 1000) {
    std::snprintf(text, sizeof text, "%.1f GB", megabytes / 1000);
  } else {
    // Rounded up, so the need is not understated: 3140000 bytes give "3.2 MB".
    std::snprintf(text, sizeof text, "%.1f MB", std::ceil(megabytes * 10) / 10);
  }
  return text;
}

}  // namespace

std::string disk_full_text(std::string_view failure, std::optional<std::uint64_t> needed_bytes) {
  // The full stop goes first, because the cause is appended and the sentence closed again below.
  if (failure.ends_with('.')) failure.remove_suffix(1);
  std::string text = std::string(failure) + ": the disk is full";
  if (needed_bytes) text += " (it needs " + size_text(*needed_bytes) + ")";
  return text + ".";
}

bool tells_disk_full(std::string_view output) {
  return output.find("No space left on device") != std::string_view::npos;
}

}  // namespace base
