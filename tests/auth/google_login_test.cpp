#include "auth/google_login.hpp"

#include <gtest/gtest.h>

#include "app/sign_in_sheet_texts.hpp"
#include "auth/stand_ins.hpp"
#include "support/command_cases.hpp"

namespace {

using nlohmann::json;
using testing_support::BackendStandIn;
using testing_support::GoogleStandIn;
using testing_support::TestShell;

// One shell whose sign-in settings point at the stand-ins and whose sheet plays the
// browser by following the authorization page.
struct SignIn {
  GoogleStandIn google;
  BackendStandIn backend;
  TestShell shell;
  const app::CommandTable table = composition::build_command_table();
  int browser_status = 0;

  SignIn() {
    google.configure(shell.app.mutable_config());
    backend.configure(shell.app.mutable_config());
    shell.app.sheet.on_present = [this](std::string url, std::uint64_t) {
      browser_status = testing_support::follow_in_browser(url);
    };
  }

  // Returns the command's answer together with what it wrote to stderr while running, so a test
  // can match the user's message against the log of the same attempt.
  std::pair<testing_support::Answer, std::string> login(json args = json::object()) {
    testing::internal::CaptureStderr();
    auto answer = shell.call(table, "google_login", std::move(args));
    return {answer, testing::internal::GetCapturedStderr()};
  }

  std::vector<json> events() {
    std::vector<json> out;
    // Turns each event into an object with one key, for example
    // {"auth-started":{"provider":"google"}}, so that name, payload and order can be compared in
    // one step.
    for (const auto& [name, payload] : shell.app.events()) out.push_back({{name, payload}});
    return out;
  }
};

TEST(GoogleLogin, SignsInStoresTheSessionAndLogsNoSecret) {
  SignIn s;
  const auto [answer, log] = s.login({{"locale", "sr"}});
  ASSERT_TRUE(answer.resolved) << answer.value << "\n" << log;
  // Comparing the dumped text also fixes the exact set of keys the page receives; an extra field
  // would fail here.
  EXPECT_EQ(answer.value.dump(),
            R"({"avatarUrl":"https://p.test/a","displayName":"Ada Coach","email":"c@x.test",)"
            R"("emailVerified":true,"firstName":"Ada","lastName":"Coach","provider":"google",)"
            R"("providerUserId":"google-user-1"})");
  EXPECT_EQ(s.browser_status, 200);
  // The whole list is compared, so a repeated or additional event fails as well as a missing one.
  EXPECT_EQ(s.events(),
            (std::vector<json>{{{"auth-started", {{"provider", "google"}}}},
                               {{"auth-ended", {{"provider", "google"}, {"result", "success"}}}}}));
  EXPECT_EQ(s.shell.app.brought_forward, 1);

  // The authorization URL: nine pairs and the locale.
  const std::string url = s.shell.app.sheet.urls().at(0);
  const std::string state = testing_support::query_value(url, "state");
  const std::string challenge = testing_support::query_value(url, "code_challenge");
  EXPECT_EQ(state.size(), 43u);
  // The match ends at the encoded colon before the port, since the listener's port is not known in
  // advance.
  EXPECT_NE(url.find("?client_id=test-client.apps.example&redirect_uri=http%3A%2F%2F127.0.0.1%3A"),
            std::string::npos);
  EXPECT_NE(url.find("&response_type=code&scope=openid+email+profile&code_challenge="),
            std::string::npos);
  EXPECT_NE(url.find("&code_challenge_method=S256&state="), std::string::npos);
  EXPECT_NE(url.find("&access_type=offline&prompt=select_account&hl=sr"), std::string::npos);

  // The code exchange: the verifier matches the challenge.
  const auto exchange = s.google.server.received("/token").at(0);
  // The form body has the same shape as a query string, so a leading question mark lets the query
  // helper read it.
  const std::string verifier = testing_support::query_value("?" + exchange.body, "code_verifier");
  // This is the PKCE link between the two requests: the page got only the challenge, and the
  // exchange must reveal the verifier that hashes to it. A verifier made anew for the exchange
  // would fail here.
  EXPECT_EQ(auth::google::code_challenge_from_verifier(verifier), challenge);
  EXPECT_NE(exchange.body.find("client_secret=test-secret&code=auth-code-1&code_verifier="),
            std::string::npos);
  EXPECT_NE(
      exchange.body.find("&grant_type=authorization_code&redirect_uri=http%3A%2F%2F127.0.0.1%3A"),
      std::string::npos);

  auto& store = s.shell.app.secret_store;
  EXPECT_NE(
      store.entry("session")->find(R"("provider":"google","provider_user_id":"google-user-1")"),
      std::string::npos);
  EXPECT_EQ(store.entry("google_refresh_token"), "refresh-1");
  // Account resolution may still be running when the command answers. Waiting for its token first
  // ensures that the backend has received the request read on the next line.
  ASSERT_TRUE(testing_support::eventually(
      [&] { return store.entry("backend_session_token").has_value(); }));
  const auto resolve = s.backend.server.received("/auth/provider/resolve").at(0);
  // The names and picture come from the verified id token, and the token itself is forwarded
  // unchanged so that the backend can check it on its own.
  EXPECT_EQ(resolve.body, json({{"avatarUrl", "https://p.test/a"},
                                {"displayName", "Ada Coach"},
                                {"firstName", "Ada"},
                                {"idToken", s.google.id_token()},
                                {"lastName", "Coach"},
                                {"provider", "google"}})
                              .dump());

  for (const std::string& secret :
       {state, verifier, std::string("auth-code-1"), std::string("refresh-1"),
        std::string("test-secret"), s.google.id_token(), std::string("access-1")}) {
    // Covers values made by the command, such as state and verifier, as well as those received
    // from Google. The log may say whether a value is present but not what it is.
    EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds a secret: " << secret;
  }
  EXPECT_NE(log.find("[Quorvane auth] Google login stage: callback received — has_code=true "
                     "has_state=true has_error=false"),
            std::string::npos)
      << log;
}

TEST(GoogleLogin, WithoutLocaleTheUrlHasNinePairs) {
  // An absent, an empty and a null locale must act alike: no hl parameter is sent, not even an
  // empty one.
  for (const json& args : {json::object(), json{{"locale", ""}}, json{{"locale", nullptr}}}) {
    SignIn s;
    s.login(args);
    const std::string url = s.shell.app.sheet.urls().at(0);
    // Nine pairs are joined by eight ampersands; a locale would add a ninth.
    EXPECT_EQ(std::count(url.begin(), url.end(), '&'), 8) << url;
    EXPECT_EQ(url.find("hl="), std::string::npos);
  }
}

TEST(GoogleLogin, FailuresAndTheirResultWords) {
  struct Case {
    const char* name;
    std::function<void(SignIn&)> arrange;
    const char* error;
    // The result word in the closing event. A denial at Google and a sheet closed by the user both
    // count as cancelled; the other cases here are errors.
    const char* word;
  };
  const Case cases[] = {
      {"access denied with a code",
       [](SignIn& s) { s.google.redirect_query = "error=access_denied&code=c"; },
       "Sign-in was cancelled.", "cancelled"},
      {"other oauth error", [](SignIn& s) { s.google.redirect_query = "error=server_error"; },
       "Google sign-in failed. Please try again.", "error"},
      {"no code", [](SignIn& s) { s.google.redirect_query = "x=1"; },
       "Google sign-in failed. Please try again.", "error"},
      // A refused redirect ends the wait at once, well inside a short limit.
      {"a state that differs in one character",
       [](SignIn& s) {
         s.shell.app.mutable_config().sign_in.sign_in_time_limit = std::chrono::seconds(20);
         s.shell.app.sheet.on_present = [&s](std::string url, std::uint64_t) {
           std::string state = testing_support::query_value(url, "state");
           // Swaps only the last character: a final A becomes B and anything else becomes A. The
           // length stays the same and the value is sure to differ, so a check of length or prefix
           // alone would not catch it.
           state.back() = state.back() == 'A' ? 'B' : 'A';
           {
             std::lock_guard lock(s.google.mutex);
             s.google.redirect_state = state;
           }
           s.browser_status = testing_support::follow_in_browser(url);
         };
       },
       "Sign-in could not be verified. Please try again.", "error"},
      {"a code without a state",
       [](SignIn& s) {
         s.shell.app.mutable_config().sign_in.sign_in_time_limit = std::chrono::seconds(20);
         s.google.redirect_state = "";
       },
       "Sign-in could not be verified. Please try again.", "error"},
      {"user closes the sheet",
       [](SignIn& s) {
         s.shell.app.sheet.on_present = [&s](std::string, std::uint64_t handle) {
           s.shell.app.sheet.finish(handle, {std::nullopt, std::nullopt, false, true});
         };
       },
       "Sign-in was cancelled.", "cancelled"},
      {"browser cannot open",
       [](SignIn& s) {
         s.shell.app.sheet.on_present = [&s](std::string, std::uint64_t handle) {
           // Carries an error text with the cancelled flag unset, so the attempt counts as a
           // failure and not as the user's choice.
           s.shell.app.sheet.finish(
               handle, {"Could not start the authentication session", std::nullopt, false, false});
         };
       },
       "Google sign-in failed. Please try again.", "error"},
      {"a build without a client id",
       [](SignIn& s) {
         s.shell.app.mutable_config().sign_in.google_client_id.clear();
         // Replaces the browser with a trap: if a page is opened at all the test fails, even if
         // the final message is right.
         s.shell.app.sheet.on_present = [](std::string, std::uint64_t) {
           ADD_FAILURE() << "no sign-in page without a client id";
         };
       },
       "Google sign-in is not set up in this build.", "error"},
      {"shell refuses the sheet", [](SignIn& s) { s.shell.app.sheet.refuse = true; },
       "Could not open the sign-in window.", "error"},
      {"time limit",
       [](SignIn& s) {
         // With no handler nobody follows the page or closes the sheet, so only the one-second
         // limit set next can end the attempt.
         s.shell.app.sheet.on_present = nullptr;
         s.shell.app.mutable_config().sign_in.sign_in_time_limit = std::chrono::seconds(1);
       },
       "Google sign-in timed out. Please try again.", "error"},
      {"invalid grant",
       [](SignIn& s) {
         s.google.token_status = 400;
         s.google.token_body = R"({"error":"invalid_grant","error_description":"Bad Request"})";
       },
       "Could not complete Google sign-in", "error"},
      {"token endpoint down",
       [](SignIn& s) {
         // Only the token endpoint is moved. The authorization page still works, so the attempt
         // gets a valid code and fails at the exchange.
         s.shell.app.mutable_config().sign_in.google_token_endpoint =
             testing_support::unreachable_url("/token");
       },
       "Could not reach Google to complete sign-in", "error"},
      {"token reply without id_token", [](SignIn& s) { s.google.token_body = R"({"a":1})"; },
       "Could not complete Google sign-in", "error"},
      {"id token of another audience", [](SignIn& s) { s.google.claims["aud"] = "other"; },
       "Could not verify your Google identity", "error"},
  };
  for (const auto& c : cases) {
    SignIn s;
    // Has to run before login(), which reads the settings and opens the sheet.
    c.arrange(s);
    const auto [answer, log] = s.login();
    EXPECT_FALSE(answer.resolved) << c.name;
    EXPECT_EQ(answer.value, c.error) << c.name << "\n" << log;
    // Even an attempt stopped before a page opens, such as one without a client id, must close
    // with auth-ended, so the page is not left waiting.
    EXPECT_EQ(s.events().back(),
              json({{"auth-ended", {{"provider", "google"}, {"result", c.word}}}}))
        << c.name;
    // Checked in every case, including those that fail late: an id token for another audience
    // arrives in a good reply and still must not create a session.
    EXPECT_FALSE(s.shell.app.secret_store.entry("session")) << c.name;
  }
}

TEST(GoogleLogin, RejectedTokenRequestLogsGooglesWords) {
  SignIn s;
  s.google.token_status = 400;
  s.google.token_body = R"({"error":"invalid_grant","error_description":"Bad Request"})";
  // The user sees only a general message, so the log has to carry Google's error code and
  // description.
  EXPECT_NE(s.login().second.find("rejected — error=invalid_grant description=Bad Request"),
            std::string::npos);
  SignIn html;
  html.google.token_status = 503;
  // A body that is not JSON, as a proxy or an outage might send, must not break the error path.
  // The code falls back to unknown and the description stays empty.
  html.google.token_body = "<html>down</html>";
  const auto log = html.login().second;
  EXPECT_NE(log.find("HTTP status=503 Service Unavailable"), std::string::npos) << log;
  // The newline right after the equals sign proves that the description is empty and that no piece
  // of the HTML reached the log.
  EXPECT_NE(log.find("rejected — error=unknown description=\n"), std::string::npos) << log;
}

TEST(GoogleLogin, NoRefreshTokenKeepsTheEarlierOne) {
  // Covers both ways a reply can lack the token: the field is absent, or it is present with a null
  // value.
  for (const bool null_token : {false, true}) {
    SignIn s;
    s.shell.app.secret_store.set_entry("google_refresh_token", "refresh-old");
    s.google.send_refresh_token = false;
    if (null_token) {
      // Sets the whole reply by hand to get the explicit null. The id token is still a valid one,
      // so sign-in succeeds and only the refresh token is in question.
      s.google.token_body =
          json{{"id_token", s.google.id_token()}, {"refresh_token", nullptr}}.dump();
    }
    const auto [answer, log] = s.login();
    ASSERT_TRUE(answer.resolved) << answer.value;
    EXPECT_NE(log.find("no refresh_token in this response"), std::string::npos);
    // A reply without a new token must not erase the earlier one, or the app would lose a refresh
    // token that it cannot get back from this reply.
    EXPECT_EQ(s.shell.app.secret_store.entry("google_refresh_token"), "refresh-old");
  }
}

TEST(GoogleLogin, AStrayRequestDoesNotEndTheAttempt) {
  SignIn s;
  s.shell.app.sheet.on_present = [&s](std::string url, std::uint64_t) {
    // The listener's address is taken from the authorization URL, the only place where the test
    // can learn the port.
    const std::string redirect = testing_support::query_value(url, "redirect_uri");
    // The browser's favicon fetch and a bare visit to the port come first.
    EXPECT_EQ(testing_support::http_get(redirect + "/favicon.ico").first, 404);
    EXPECT_EQ(testing_support::http_get(redirect + "/").first, 404);
    s.browser_status = testing_support::follow_in_browser(url);
  };
  const auto [answer, log] = s.login();
  EXPECT_TRUE(answer.resolved) << answer.value << log;
  // One cancelled sheet means that the stray requests did not close it and the real redirect
  // closed it once.
  EXPECT_EQ(s.shell.app.sheet.cancelled().size(), 1u);
}

TEST(GoogleLogin, TheSheetShowsTheTextsThePageSent) {
  SignIn s;
  std::string shown;
  s.shell.app.sheet.on_present = [&s, &shown](std::string url, std::uint64_t) {
    const auto texts = app::sign_in_sheet_texts();
    // The texts are read while the sheet is being presented, so they must already be set before it
    // opens; setting them afterwards would show the wrong ones.
    shown = texts.title + "|" + texts.body + "|" + texts.cancel;
    s.browser_status = testing_support::follow_in_browser(url);
  };
  const json sheet = {
      {"title", "Weiter im Browser"}, {"body", "Melde dich an."}, {"cancel", "Abbrechen"}};
  const auto [answer, log] = s.login({{"locale", "de"}, {"sheet", sheet}});
  EXPECT_TRUE(answer.resolved) << answer.value << log;
  EXPECT_EQ(shown, "Weiter im Browser|Melde dich an.|Abbrechen");

  // A sheet object with only a title is refused as a whole rather than filled up with default
  // texts for the missing body and cancel.
  const auto [refused, _] = s.login({{"sheet", {{"title", "Nur ein Titel"}}}});
  EXPECT_FALSE(refused.resolved);
}

}  // namespace
