#pragma once

#include "app/app_handle.hpp"

namespace video::playback_proxy {

// Removes "playback-proxy-cache" under the application data directory, so playback
// proxies last one run. A missing directory, a failed removal or an unresolved data
// directory are ignored.
void cleanup_legacy_playback_proxy_cache(const app::AppHandle& app);

}  // namespace video::playback_proxy
