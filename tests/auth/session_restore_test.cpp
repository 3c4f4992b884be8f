#include "auth/session_restore.hpp"

#include <gtest/gtest.h>

#include <future>

#include "auth/session_store.hpp"
#include "auth/stand_ins.hpp"
#include "support/command_cases.hpp"

namespace {

using auth::session::now_seconds;
using nlohmann::json;
using testing_support::BackendStandIn;
using testing_support::GoogleStandIn;
using testing_support::TestShell;

// Ages in the cases are offsets from the production constant, so they follow a change to it; the
// log text quoted in the restore table still names 48h.
constexpr std::uint64_t kWindow = auth::google::kOfflineWindowSeconds;

// Members are destroyed in reverse order, so the shell goes before the two servers its commands
// call.
struct Restore {
  GoogleStandIn google;
  BackendStandIn backend;
  TestShell shell;
  const app::CommandTable table = composition::build_command_table();

  Restore() {
    google.configure(shell.app.mutable_config());
    backend.configure(shell.app.mutable_config());
  }

  // Stores a session last verified `age` seconds ago and created ten seconds before that. With now
  // = 10000 and age = 100 the times are 9900 and 9890; keeping them apart lets a test see which
  // one a command moved. Passing nullopt as `refresh` leaves the refresh token absent. The
  // assertion ends only this helper, not the calling test.
  void store_session(const std::string& provider, std::uint64_t age,
                     std::optional<std::string> refresh = "refresh-1") {
    const auth::AuthenticatedUser user{provider, "stored-1", "old@x.test", true, "Old", {}, {}, {}};
    const auto now = now_seconds();
    ASSERT_TRUE(
        auth::session::save_session(shell.app.secret_store, {user, now - age, now - age - 10}));
    if (refresh) shell.app.secret_store.set_entry("google_refresh_token", *refresh);
    // This token expired long ago, so a valid one found later must have been stored after this
    // point.
    shell.app.secret_store.set_entry("backend_session_token", R"({"token":"b0","expires_at":1})");
  }

  // The stderr capture covers the whole process, so the log also holds what other threads write
  // during the call. Two of these calls must not overlap.
  std::pair<testing_support::Answer, std::string> call(const char* name) {
    testing::internal::CaptureStderr();
    auto answer = shell.call(table, name);
    return {answer, testing::internal::GetCapturedStderr()};
  }

  // Tells only whether an entry is present; an expired token still counts.
  bool has(const char* account) { return shell.app.secret_store.entry(account).has_value(); }
};

// An age of exactly the window is inside, one second more is outside. In the last line the clock
// reads 10 although verification was stamped 5000: a clock set back counts as inside, where a
// plain unsigned 10 - 5000 would wrap to a huge age.
TEST(OfflineWindow, Edges) {
  EXPECT_TRUE(auth::google::within_offline_window(1000, 1000 + kWindow));
  EXPECT_FALSE(auth::google::within_offline_window(1000, 1001 + kWindow));
  EXPECT_TRUE(auth::google::within_offline_window(5000, 10));
}

TEST(SessionRestore, TheRestoreTable) {
  struct Case {
    const char* name;
    std::string provider;
    std::uint64_t age;
    bool refresh_stored;
    // Runs after the session is stored and before the command, so it can alter the servers, the
    // configuration or the store.
    std::function<void(Restore&)> arrange;
    const char* answer_email;  // nullptr: null
    const char* log_line;
    bool session_kept;
    bool refresh_kept;
  };
  // Outside the window, a null answer does not imply deletion. A refused grant or a failed
  // verification is final and removes session and refresh token; an unreachable endpoint or a 503
  // says nothing about the user, so both stay for a later attempt. The Apple case loses its
  // session but leaves the Google refresh token alone, since that token cannot revalidate it.
  const Case cases[] = {
      // A minute inside: the clock moves between storing and restoring, and the exact edge is
      // covered by OfflineWindow.Edges.
      {"inside the window", "google", kWindow - 60, true, [](Restore&) {}, "old@x.test",
       "within the 48h offline window — restoring without network", true, true},
      {"inside, apple", "apple", 100, false, [](Restore&) {}, "old@x.test",
       "restoring without network", true, false},
      {"outside, revalidated", "google", kWindow + 1, true, [](Restore&) {}, "c@x.test",
       "Session restore: online revalidation succeeded", true, true},
      {"outside, no refresh token", "google", kWindow + 1, false, [](Restore&) {}, nullptr,
       "no refresh token available — cannot revalidate", false, false},
      {"outside, apple with a google refresh token", "apple", kWindow + 1, true, [](Restore&) {},
       nullptr, "cannot revalidate", false, true},
      {"outside, refresh refused", "google", kWindow + 1, true,
       [](Restore& r) {
         r.google.token_status = 400;
         r.google.token_body = R"({"error":"invalid_grant"})";
       },
       nullptr, "refresh token exchange failed — expired or revoked", false, false},
      {"outside, network down", "google", kWindow + 1, true,
       [](Restore& r) {
         r.shell.app.mutable_config().sign_in.google_token_endpoint =
             testing_support::unreachable_url("/token");
       },
       nullptr, "refresh token exchange did not complete — session kept", true, true},
      {"outside, server fault", "google", kWindow + 1, true,
       [](Restore& r) { r.google.token_status = 503; }, nullptr, "session kept", true, true},
      {"outside, verification refused", "google", kWindow + 1, true,
       [](Restore& r) { r.google.claims["aud"] = "other"; }, nullptr,
       "revalidated id_token failed verification", false, false},
      {"outside, keys unreachable", "google", kWindow + 1, true,
       [](Restore& r) {
         r.shell.app.mutable_config().sign_in.google_jwks_url =
             testing_support::unreachable_url("/certs");
       },
       nullptr, "Google's keys could not be fetched — session kept", true, true},
  };
  for (const auto& c : cases) {
    // A new set of servers and store for each case, because arrangements such as a changed status
    // would otherwise leak into the next one.
    Restore r;
    r.store_session(c.provider, c.age,
                    c.refresh_stored ? std::optional<std::string>("refresh-1") : std::nullopt);
    c.arrange(r);
    const auto [answer, log] = r.call("restore_session");
    ASSERT_TRUE(answer.resolved) << c.name;
    if (c.answer_email == nullptr) {
      EXPECT_EQ(answer.value, nullptr) << c.name;
    } else {
      EXPECT_EQ(answer.value["email"], c.answer_email) << c.name;
    }
    EXPECT_NE(log.find(c.log_line), std::string::npos) << c.name << "\n" << log;
    EXPECT_EQ(r.has("session"), c.session_kept) << c.name;
    EXPECT_EQ(r.has("google_refresh_token"), c.refresh_kept) << c.name;
    EXPECT_TRUE(r.has("backend_session_token")) << c.name << ": never deleted by the restore";
    // The refresh token's own text must not reach the log, whichever path was taken.
    EXPECT_EQ(log.find("refresh-1"), std::string::npos) << c.name;
    EXPECT_TRUE(r.shell.app.events().empty()) << c.name;
  }
}

TEST(SessionRestore, OnlineRevalidationMovesTheWindowAndKeepsTheSignInTime) {
  Restore r;
  // Fifty seconds outside the window, so the command has to go online before it can answer.
  r.store_session("google", kWindow + 50);
  const auto before = auth::session::load_session(r.shell.app.secret_store);
  const auto [answer, log] = r.call("restore_session");
  ASSERT_EQ(answer.value["providerUserId"], "google-user-1") << log;
  const auto after = auth::session::load_session(r.shell.app.secret_store);
  // Five seconds of tolerance cover the time between the command's stamp and this check.
  EXPECT_GE(after->last_online_verified_at, now_seconds() - 5);
  EXPECT_EQ(after->session_created_at, before->session_created_at);
  // The resolution ran before the answer.
  EXPECT_EQ(r.backend.server.received("/auth/provider/resolve").size(), 1u);
  // The stored "b0" was expired, so "backend-1" shows that the resolution's token replaced it.
  EXPECT_EQ(auth::session::load_valid_backend_session_token(r.shell.app.secret_store), "backend-1");
}

TEST(SessionRestore, InsideTheWindowRevalidatesBehindTheAnswerOnlyWithARefreshToken) {
  Restore with_token;
  with_token.store_session("google", 10);
  with_token.call("restore_session");
  // Here the answer does not wait for the revalidation, so the test polls for the request instead
  // of counting it at once.
  EXPECT_TRUE(testing_support::eventually(
      [&] { return with_token.backend.server.received("/auth/provider/resolve").size() == 1; }));

  Restore without;
  without.store_session("google", 10, std::nullopt);
  without.call("restore_session");
  // An absent request cannot be waited for; the pause gives background work time to show itself
  // before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(without.google.server.received().empty());
}

TEST(SilentRefresh, AnswersWhetherAValidTokenIsStoredAndDeletesNothing) {
  struct Case {
    const char* name;
    std::string provider;
    std::function<void(Restore&)> arrange;
    bool answer;
    bool network_used;
  };
  // The answer reflects the token in the store at the end, not the success of the refresh: an
  // empty backend reply still gives true when a valid token was already there, and false when only
  // the expired "b0" is. The Apple case stores a Google refresh token too, yet no request goes
  // out, so the provider decides.
  const Case cases[] = {
      {"google, new token", "google", [](Restore&) {}, true, true},
      {"apple", "apple", [](Restore&) {}, false, false},
      {"grant refused", "google", [](Restore& r) { r.google.token_status = 400; }, false, true},
      {"no token from the backend, valid one stored", "google",
       [](Restore& r) {
         r.backend.resolve_body = "{}";
         r.shell.app.secret_store.set_entry("backend_session_token",
                                            R"({"token":"b0","expires_at":4102444800})");
       },
       true, true},
      {"no token from the backend, expired one stored", "google",
       [](Restore& r) { r.backend.resolve_body = R"({"sessionToken":null})"; }, false, true},
  };
  for (const auto& c : cases) {
    Restore r;
    // Ten seconds old is well inside the window, yet the Google cases still use the network: this
    // command does not stop at the offline window.
    r.store_session(c.provider, 10);
    c.arrange(r);
    const auto [answer, log] = r.call("attempt_silent_backend_session_refresh_command");
    EXPECT_EQ(answer.value, c.answer) << c.name << "\n" << log;
    EXPECT_EQ(!r.google.server.received().empty(), c.network_used) << c.name;
    EXPECT_TRUE(r.has("session") && r.has("google_refresh_token")) << c.name;
  }
}

// Holds a stand-in's answer: `arrived` is ready once the request is in, and the answer
// goes out when `release` is set.
struct Gate {
  std::promise<void> arrived;
  std::promise<void> release;
  // Must be declared after `release`, since members are initialised in declaration order and this
  // one takes its future.
  std::shared_future<void> released = release.get_future().share();
  std::function<void()> hook() {
    return [this] {
      arrived.set_value();
      released.wait();
    };
  }
};

TEST(SessionRestore, ALogoutWinsOverARevalidationStillRunning) {
  struct Case {
    const char* name;
    const char* command;
    std::uint64_t age;
    bool hold_resolution;  // else the Google grant is held
    json answer;
  };
  const Case cases[] = {
      {"silent refresh, logout during the grant", "attempt_silent_backend_session_refresh_command",
       10, false, false},
      {"silent refresh, logout during the resolution",
       "attempt_silent_backend_session_refresh_command", 10, true, false},
      {"online restore, logout during the grant", "restore_session", kWindow + 1, false, nullptr},
  };
  for (const auto& c : cases) {
    Restore r;
    r.store_session("google", c.age);
    Gate gate;
    (c.hold_resolution ? r.backend.before_resolve : r.google.before_token) = gate.hook();
    // Needs a real thread: a deferred call would start only at pending.get(), and the wait below
    // would never end.
    auto pending = std::async(std::launch::async, [&] { return r.call(c.command); });
    // Once this returns, the command is in the middle of its request, which is the moment the
    // logout has to hit.
    gate.arrived.get_future().wait();
    // Goes through shell.call directly because the pending r.call already holds the stderr
    // capture.
    ASSERT_TRUE(r.shell.call(r.table, "logout_session").resolved) << c.name;
    // Released only after the logout has finished, so the reply reaches a command whose session is
    // already gone.
    gate.release.set_value();
    const auto [answer, log] = pending.get();
    EXPECT_EQ(answer.value, c.answer) << c.name << "\n" << log;
    EXPECT_NE(log.find("signed out meanwhile"), std::string::npos) << c.name << "\n" << log;
    // Writing the late reply's results would bring back records the user had removed, so all three
    // must still be absent.
    EXPECT_FALSE(r.has("session")) << c.name;
    EXPECT_FALSE(r.has("google_refresh_token")) << c.name;
    EXPECT_FALSE(r.has("backend_session_token")) << c.name;
  }
}

}  // namespace
