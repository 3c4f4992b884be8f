#include "auth/apple_web.hpp"

#include <gtest/gtest.h>

#include "auth/stand_ins.hpp"
#include "support/command_cases.hpp"

namespace {

using nlohmann::json;
using testing_support::BackendStandIn;
using testing_support::TestShell;

struct AppleSignIn {
  BackendStandIn backend;
  TestShell shell;
  const app::CommandTable table = composition::build_command_table();

  AppleSignIn() {
    backend.configure(shell.app.mutable_config());
    // Following the start page's redirect here delivers the code to the command's loopback
    // listener, as a real browser would.
    shell.app.sheet.on_present = [](std::string url, std::uint64_t) {
      testing_support::follow_in_browser(url);
    };
  }

  std::pair<testing_support::Answer, std::string> login() {
    testing::internal::CaptureStderr();
    // The command has to finish before the capture is collected, or its log lines would be missing
    // from the returned text.
    auto answer = shell.call(table, "apple_login_web");
    return {answer, testing::internal::GetCapturedStderr()};
  }
};

TEST(AppleWebLogin, SignsInWithTheBackendsTokenAndNoRefreshToken) {
  AppleSignIn s;
  // A leftover Google refresh token is planted so the check further down can show that an Apple
  // sign-in leaves it alone.
  s.shell.app.secret_store.set_entry("google_refresh_token", "refresh-old");
  const auto [answer, log] = s.login();
  ASSERT_TRUE(answer.resolved) << answer.value << log;
  EXPECT_EQ(answer.value, json({{"provider", "apple"},
                                {"providerUserId", "apple-1"},
                                {"email", "a@x.test"},
                                {"emailVerified", true},
                                {"firstName", "Ann"},
                                {"lastName", nullptr},
                                {"displayName", nullptr},
                                {"avatarUrl", nullptr}}));
  const auto start = s.shell.app.sheet.urls().at(0);
  // A find result of 0 means the URL begins with this text. It stops after the encoded colon, %3A,
  // because the listener's port differs between runs.
  EXPECT_EQ(start.find(s.backend.server.url("/auth/apple/web/start?desktop_redirect_uri="
                                            "http%3A%2F%2F127.0.0.1%3A")),
            0u)
      << start;
  EXPECT_EQ(testing_support::query_value(start, "state").size(), 43u);
  EXPECT_EQ(s.backend.server.received("/auth/apple/web/exchange").at(0).body,
            R"({"code":"handoff-1"})");
  // The exchange reply already carries the session token, so this flow must not also make the
  // account resolution request that Google sign-in uses.
  EXPECT_TRUE(s.backend.server.received("/auth/provider/resolve").empty());
  auto& store = s.shell.app.secret_store;
  EXPECT_EQ(auth::session::load_valid_backend_session_token(store), "backend-apple");
  EXPECT_EQ(store.entry("google_refresh_token"), "refresh-old");
  EXPECT_EQ(auth::session::load_session(store)->user.provider, "apple");
  // Both the one-time code and the session token are secrets here, so neither may show up in the
  // log.
  EXPECT_EQ(log.find("handoff-1"), std::string::npos);
  EXPECT_EQ(log.find("backend-apple"), std::string::npos);
  EXPECT_EQ(s.shell.app.events().back().second,
            json({{"provider", "apple"}, {"result", "success"}}));
}

TEST(AppleWebLogin, Failures) {
  struct Case {
    const char* name;
    // Runs after the constructor, so whatever it sets replaces the defaults of the successful
    // path.
    std::function<void(AppleSignIn&)> arrange;
    const char* error;
    // Tells failures before the exchange from failures after it. An error, a missing code or a bad
    // state must stop the attempt before the code is spent.
    bool exchange_made;
  };
  const Case cases[] = {
      {"not configured",
       [](AppleSignIn& s) { s.backend.start_query = "error=apple_web_not_configured"; },
       "Apple sign-in isn't available yet. Please use Google or Email for now.", false},
      {"error and code", [](AppleSignIn& s) { s.backend.start_query = "error=boom&code=c"; },
       "Apple sign-in failed. Please try again.", false},
      {"no code", [](AppleSignIn& s) { s.backend.start_query = "x=1"; },
       "Apple sign-in failed. Please try again.", false},
      {"a code without a state",
       [](AppleSignIn& s) {
         s.shell.app.mutable_config().sign_in.sign_in_time_limit = std::chrono::seconds(20);
         s.backend.redirect_state = "";
       },
       "Sign-in could not be verified. Please try again.", false},
      {"no code and a wrong state",
       [](AppleSignIn& s) {
         s.shell.app.mutable_config().sign_in.sign_in_time_limit = std::chrono::seconds(20);
         // With both faults present the missing code decides the message: the user sees the
         // general failure text, not the one about verification.
         s.backend.start_query = "x=1";
         s.backend.redirect_state = "other-state";
       },
       "Apple sign-in failed. Please try again.", false},
      {"exchange rejected", [](AppleSignIn& s) { s.backend.exchange_status = 401; },
       "Apple sign-in failed. Please try again.", true},
      {"reply without expiry",
       [](AppleSignIn& s) {
         // The token alone is not enough. Without an expiry the reply is refused, and the checks
         // below require that neither the session nor the token was stored.
         s.backend.exchange_body = R"({"email":"a","providerUserId":"p","sessionToken":"t"})";
       },
       "Apple sign-in failed. Please try again.", true},
      {"backend down",
       [](AppleSignIn& s) {
         s.shell.app.mutable_config().backend_base_url = testing_support::unreachable_url();
         // No page can load from an address that does not answer, so the sheet itself reports that
         // the browser failed to open. Capturing s by reference works because the attempt ends
         // while s is still in scope.
         s.shell.app.sheet.on_present = [&s](std::string, std::uint64_t handle) {
           s.shell.app.sheet.finish(handle,
                                    {"Could not open a browser", std::nullopt, false, false});
         };
       },
       "Apple sign-in failed. Please try again.", false},
      {"backend over plain http without the test setting",
       [](AppleSignIn& s) { s.shell.app.mutable_config().sign_in.allow_loopback_http = false; },
       "Could not start Apple sign-in", false},
      {"user closes the sheet",
       [](AppleSignIn& s) {
         s.shell.app.sheet.on_present = [&s](std::string, std::uint64_t handle) {
           // The last flag marks the sheet as cancelled by the user, which leads to the cancelled
           // message and result word instead of a failure.
           s.shell.app.sheet.finish(handle, {std::nullopt, std::nullopt, false, true});
         };
       },
       "Sign-in was cancelled.", false},
  };
  for (const auto& c : cases) {
    AppleSignIn s;
    c.arrange(s);
    const auto [answer, log] = s.login();
    EXPECT_EQ(answer.value, c.error) << c.name << "\n" << log;
    // Both sides are booleans: a non-empty request list must coincide with exchange_made, so an
    // unexpected exchange fails the case just as a missing one does.
    EXPECT_EQ(!s.backend.server.received("/auth/apple/web/exchange").empty(), c.exchange_made)
        << c.name;
    // A failed attempt must leave nothing behind that a later start could take for a signed-in
    // user.
    EXPECT_FALSE(s.shell.app.secret_store.entry("session")) << c.name;
    EXPECT_FALSE(s.shell.app.secret_store.entry("backend_session_token")) << c.name;
    // The event's result word follows from the message: only the cancelled text maps to cancelled,
    // and the other cases expect error.
    const auto word = std::string(c.error) == "Sign-in was cancelled." ? "cancelled" : "error";
    EXPECT_EQ(s.shell.app.events().back().second, json({{"provider", "apple"}, {"result", word}}))
        << c.name;
  }
}

TEST(AppleNativeLogin, AnswersThatLinuxHasNoSystemSheet) {
  TestShell shell;
  const auto answer = shell.call(composition::build_command_table(), "apple_login");
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.value, auth::apple::kNativeUnavailable);
  // The refusal comes before any sign-in begins, so no started or ended event may reach the page.
  EXPECT_TRUE(shell.app.events().empty());
}

TEST(AppleWebLogin, KeychainRefusalOnlyLogs) {
  AppleSignIn s;
  // Refused keychain writes must not turn a completed sign-in into a failure. The command still
  // resolves and the lost token is only logged.
  s.shell.app.secret_store.refuse_writes = true;
  const auto [answer, log] = s.login();
  EXPECT_TRUE(answer.resolved) << answer.value;
  EXPECT_NE(log.find("Apple web login stage: backend session token persistence failed"),
            std::string::npos);
}

}  // namespace
