#include "composition/startup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "auth/keychain_service.hpp"
#include "support/fake_app.hpp"

namespace {

namespace fs = std::filesystem;

TEST(Startup, SetsKeychainNameAndRemovesLastRunsProxies) {
  testing_support::TestShell shell;
  const auto data = *shell.app.app_data_dir();
  fs::create_directories(data / "playback-proxy-cache/abc");
  { std::ofstream(data / "playback-proxy-cache/abc/proxy.mp4") << "x"; }
  fs::create_directories(data / "Library");

  composition::setup_app(shell.app, {});

  EXPECT_EQ(auth::session::keychain_service(), "com.quorvane.studio.auth");
  EXPECT_FALSE(fs::exists(data / "playback-proxy-cache"));
  EXPECT_TRUE(fs::exists(data / "Library"));
  // A second start without the cache, and a second name, change nothing.
  composition::setup_app(shell.app, {});
  auth::session::init_keychain_service("other");
  EXPECT_EQ(auth::session::keychain_service(), "com.quorvane.studio.auth");
}

TEST(Startup, UnresolvedDataDirectoryIsIgnored) {
  testing_support::FakeApp app{""};
  composition::setup_app(app, {});
  EXPECT_EQ(auth::session::keychain_service(), "com.quorvane.studio.auth");
}

TEST(Startup, OnlyTheExitEventDrainsTheTrackerHub) {
  tracking::TrackerHub hub;
  for (auto event : {composition::RunEvent::Ready, composition::RunEvent::ExitRequested,
                     composition::RunEvent::Other}) {
    composition::handle_run_event(event, hub);
  }
  EXPECT_EQ(hub.generation(), 0u);
  composition::handle_run_event(composition::RunEvent::Exit, hub);
  EXPECT_EQ(hub.generation(), 1u);
}

}  // namespace
