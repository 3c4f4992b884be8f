#pragma once

// HTTPS reads of the updater: the manifest into memory, the archive to a file. Every
// transfer has a connect time-out, ends when it stalls and stops past its size bound.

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
  std::uint64_t max_archive_bytes = 256ull << 20;
  std::uint64_t max_manifest_bytes = 1ull << 20;
  // Plain http to 127.0.0.1 for the first address (the tests' local stand-ins); otherwise,
  // and for every redirect, https only.
  bool loopback_http = false;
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
