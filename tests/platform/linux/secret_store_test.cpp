/*
 * Exercises the keychain store against a running Secret Service, where entries are keyed by
 * service and account together. The session helpers then run on top of the same store. A last test
 * checks the error given when no service can be reached.
 */
#include "platform/linux/secret_store.hpp"

#include <gtest/gtest.h>

#include "auth/session_store.hpp"

namespace {

// Against the real Secret Service (tests/platform/linux/with_keyring.sh provides one).
TEST(LibsecretStore, EntriesByServiceAndAccount) {
  studio::LibsecretStore store;
  const std::string service = "com.quorvane.studio.test.auth";
  // The keyring may still hold this entry from an earlier run, so it is cleared first. Reading it
  // afterwards must succeed with nullopt; an absent entry is not an error.
  ASSERT_TRUE(store.remove(service, "session"));
  auto missing = store.read(service, "session");
  ASSERT_TRUE(missing) << missing.error().message;
  EXPECT_EQ(*missing, std::nullopt);

  ASSERT_TRUE(store.write(service, "session", "one"));
  // A second write to the same pair replaces the first value, and the non-ASCII text must come
  // back unchanged.
  ASSERT_TRUE(store.write(service, "session", R"({"a":"zwei ü"})"));
  ASSERT_TRUE(store.write(service, "google_refresh_token", "r"));
  ASSERT_TRUE(store.write("another.service", "session", "other"));
  EXPECT_EQ(*store.read(service, "session"), R"({"a":"zwei ü"})");
  EXPECT_EQ(*store.read("another.service", "session"), "other");

  ASSERT_TRUE(store.remove(service, "session"));
  EXPECT_EQ(*store.read(service, "session"), std::nullopt);
  EXPECT_EQ(*store.read(service, "google_refresh_token"), "r");
  EXPECT_TRUE(store.remove(service, "session")) << "removing a missing entry succeeds";
}

TEST(LibsecretStore, TheSessionRoundTripsThroughTheKeychain) {
  studio::LibsecretStore store;
  const auth::AuthenticatedUser user{"google", "g-1", "g@x.test", true, "G", {}, {}, {}};
  auth::session::persist_new_session(store, user, std::string("refresh-z"));
  const auto session = auth::session::load_session(store);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->user.provider_user_id, "g-1");
  EXPECT_EQ(auth::session::load_refresh_token(store), "refresh-z");
  auth::session::logout_session(store);
  EXPECT_EQ(auth::session::load_session(store), std::nullopt);
  EXPECT_EQ(auth::session::load_refresh_token(store), std::nullopt);
}

}  // namespace

namespace {

// In a fresh process whose session bus leads nowhere: no Secret Service at all.
TEST(LibsecretStoreDeathTest, WithoutASecretServiceEveryCallSaysSo) {
  // The threadsafe style runs the test binary anew for the child, so it inherits no bus connection
  // opened by the tests above.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code: 0 only if both the read and the write failed with the
  // expected text.
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvane-bus", 1);
        studio::LibsecretStore store;
        const auto read = store.read("s", "a");
        const auto written = store.write("s", "a", "v");
        const bool said = !read && read.error().message == app::kNoSecretService && !written &&
                          written.error().message == app::kNoSecretService;
        std::exit(said ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
