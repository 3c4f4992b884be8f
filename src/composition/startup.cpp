/*
 * Ties the program's start and end to the modules that need work done then. One function renames
 * an old bundle and prepares the keychain service, one locks the data directory and clears
 * leftovers under that lock, and one drains the tracker hub at exit.
 */
#include "composition/startup.hpp"

#include "app/bundle_rename.hpp"
#include "app/config.hpp"
#include "app/overlay_uploads.hpp"
#include "app/updater/update_install.hpp"
#include "athlete/athlete.hpp"
#include "auth/keychain_service.hpp"
#include "base/executables.hpp"
#include "profile/profile.hpp"
#include "tracking/tracker_hub.hpp"
#include "video/library/unfinished_work.hpp"
#include "video/media/last_source.hpp"
#include "video/media/playback_proxy.hpp"
#include "video/media/scrubbing_copy.hpp"
#include "video/media/thumbnails.hpp"

namespace composition {

void setup_app(const app::AppHandle& app, const std::vector<std::string>& relaunch_args) {
  bundle_rename::migrate_legacy_bundle_name(app.config().product_name, relaunch_args);
  auth::session::init_keychain_service(app.config().identifier);
}

std::optional<app::InstanceLock> claim_data_directory(const app::AppHandle& app) {
  auto dir = app::ensure_app_data_dir(app);
  // Without a directory there is nothing to lock, so the cleanup is skipped too.
  if (!dir) return std::nullopt;
  // The lambda refers to dir and app by reference, so it must not be kept beyond this call.
  return app::InstanceLock::acquire(*dir, [&] {
    // Another running program may be playing a proxy of this cache. Proxies last one run;
    // scrubbing copies are kept, so yesterday's match scrubs at once.
    video::playback_proxy::cleanup_legacy_playback_proxy_cache(app);
    video::scrubbing_copy::tidy_cache(*dir);
    video::clip::remove_unfinished_work(*dir);
    app::overlay_uploads::remove_stale_uploads(*dir);
    video::thumbnails::remove_partial_frames(*dir);
    profile::remove_unfinished_writes(*dir);
    athlete::remove_unfinished_writes(*dir);
    video::last_source::remove_unfinished_write(*dir);
    // Update leftovers are sought beside the running executable, not in the data directory; if its
    // path is unknown, this step is skipped.
    if (const auto exe = base::current_executable()) {
      app::updater::remove_unfinished_updates(exe->parent_path());
    }
  });
}

void handle_run_event(RunEvent event, tracking::TrackerHub& hub) {
  if (event == RunEvent::Exit) hub.drain(std::nullopt, "killed", true);
}

}  // namespace composition
