#include "composition/startup.hpp"

#include "app/bundle_rename.hpp"
#include "app/config.hpp"
#include "auth/keychain_service.hpp"
#include "tracking/tracker_hub.hpp"
#include "video/media/playback_proxy.hpp"

namespace composition {

void setup_app(const app::AppHandle& app, const std::vector<std::string>& relaunch_args) {
  bundle_rename::migrate_legacy_bundle_name(app.config().product_name, relaunch_args);
  auth::session::init_keychain_service(app.config().identifier);
  video::playback_proxy::cleanup_legacy_playback_proxy_cache(app);
}

void handle_run_event(RunEvent event, tracking::TrackerHub& hub) {
  if (event == RunEvent::Exit) hub.drain(std::nullopt, "killed", true);
}

}  // namespace composition
