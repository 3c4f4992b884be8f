/*
 * Best-effort deletion of one cache tree; callers get no result.
 */
#include "video/playback_proxy.hpp"

#include <system_error>

namespace video::playback_proxy {

void cleanup_legacy_playback_proxy_cache(const app::AppHandle& app) {
  const auto dir = app.app_data_dir();
  if (!dir) return;
  // With `ec`, remove_all reports filesystem errors there instead of throwing.
  std::error_code ec;
  std::filesystem::remove_all(*dir / "playback-proxy-cache", ec);
}

}  // namespace video::playback_proxy
