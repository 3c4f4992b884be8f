#pragma once

// HTTP(S) reads of the updater: the manifest into memory, the archive to a file. Every
// transfer has a connect time-out and ends when it stalls.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace app::updater {

struct TransferLimits {
  long connect_timeout_sec = 15;
  long stall_timeout_sec = 30;  // less than one byte a second for this long ends it
};

// Called with the content length once the reply's headers are in (nullopt when the
// server does not say), then with the length of every chunk received.
struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t>)> started;
  std::function<void(std::uint64_t)> chunk;
};

base::Result<std::string> fetch_text(const std::string& url, const TransferLimits& limits = {});

base::Result<void> download_to_file(const std::string& url, const std::filesystem::path& file,
                                    const DownloadProgress& progress,
                                    const TransferLimits& limits = {});

}  // namespace app::updater
