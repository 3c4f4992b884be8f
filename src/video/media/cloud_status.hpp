#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.hpp"
#include "base/result.hpp"

namespace video::icloud_status {

// Where a file's data stands; written on the bridge as its text.
enum class LocalAvailability { Local, NotDownloaded, Downloading, Unknown };

std::string_view availability_text(LocalAvailability availability);

// The system's view of cloud-backed files. Every call may block (a provider may ask a
// daemon), so callers run them on the blocking pool.
class CloudFiles {
 public:
  virtual ~CloudFiles() = default;
  virtual LocalAvailability availability(const std::filesystem::path& path) = 0;
  // Whether the system accepted the request.
  virtual bool request_download(const std::filesystem::path& path) = 0;
  // Percentage downloaded, 0..100 with fractions; nullopt when the system has no figure.
  virtual std::optional<double> percent_downloaded(const std::filesystem::path& path) = 0;
};

// Linux has no cloud placeholders: an existing file is local, a missing one unknown, a
// download request has nothing to do and no percentage is ever known.
class LocalFiles final : public CloudFiles {
 public:
  LocalAvailability availability(const std::filesystem::path& path) override;
  bool request_download(const std::filesystem::path& path) override;
  std::optional<double> percent_downloaded(const std::filesystem::path& path) override;
};

inline constexpr std::chrono::seconds kProgressLimit{5};

// A path with an interior NUL is never handed to the provider; a failed blocking task
// reads as "unknown".
LocalAvailability check_local_availability(app::CommandContext& ctx,
                                           const std::shared_ptr<CloudFiles>& files,
                                           const std::string& path);

// Fails with "request_failed" only when the blocking task did not run to its end.
base::Result<void> request_icloud_download(app::CommandContext& ctx,
                                           const std::shared_ptr<CloudFiles>& files,
                                           const std::string& path);

// min(percent, 100); nullopt for no figure, a negative one, a failed task or no answer
// within `limit`.
std::optional<double> check_download_progress(app::CommandContext& ctx,
                                              const std::shared_ptr<CloudFiles>& files,
                                              const std::string& path,
                                              std::chrono::milliseconds limit = kProgressLimit);

// The three commands over `files` (the Linux layer unless a test stands in a provider).
void register_commands(app::CommandTable& table,
                       std::shared_ptr<CloudFiles> files = std::make_shared<LocalFiles>());

}  // namespace video::icloud_status
