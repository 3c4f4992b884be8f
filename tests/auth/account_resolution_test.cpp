#include "auth/account_resolution.hpp"

#include <gtest/gtest.h>

#include "auth/session_store.hpp"
#include "auth/stand_ins.hpp"
#include "support/fake_app.hpp"

namespace {

using testing_support::BackendStandIn;
using testing_support::TestShell;

// Fields left empty must be sent as null rather than dropped, and the keys come out in
// alphabetical order whatever the order of the initializer.
TEST(AccountResolution, BodyKeysAreSortedWithNulls) {
  EXPECT_EQ(auth::resolve_request_body({"apple", "tok", "A", {}, {}, {}}),
            R"({"avatarUrl":null,"displayName":null,"firstName":"A","idToken":"tok",)"
            R"("lastName":null,"provider":"apple"})");
}

TEST(AccountResolution, RepliesAndWhatTheyLeaveInTheKeychain) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    const char* log_part;
    // Null means that no valid token may load. The past expiry case needs it: p is stored with
    // expiry 5, five seconds into 1970, so the log reports it persisted while the load finds
    // nothing usable.
    const char* token_after;  // the stored backend token afterwards
  };
  const Case cases[] = {
      {"token stored", 200,
       R"({"sessionToken":"n","sessionTokenExpiresAt":4102444800,"account":{}})",
       "google login stage: canonical account resolved, backend session token persisted", "n"},
      {"empty reply", 200, "{}", "resolved (no session token in response)", "old"},
      {"null token", 200, R"({"sessionToken":null,"sessionTokenExpiresAt":4102444800})",
       "no session token in response", "old"},
      {"token without expiry", 200, R"({"sessionToken":"n"})", "no session token", "old"},
      {"expiry as text", 200, R"({"sessionToken":"n","sessionTokenExpiresAt":"4102444800"})",
       "resolved, but response parsing failed", "old"},
      {"rejected", 401, "{}", "resolution rejected (status=401 Unauthorized)", "old"},
      {"past expiry stored as given", 200, R"({"sessionToken":"p","sessionTokenExpiresAt":5})",
       "backend session token persisted", nullptr},
  };
  for (const auto& c : cases) {
    BackendStandIn backend;
    TestShell shell;
    backend.configure(shell.app.mutable_config());
    backend.resolve_status = c.status;
    backend.resolve_body = c.body;
    auto& store = shell.app.secret_store;
    ASSERT_TRUE(auth::session::save_backend_session_token(store, {"old", 4102444800}));
    testing::internal::CaptureStderr();
    auth::resolve_canonical_account_awaited(shell.ctx, {"google", "id-token-x", {}, {}, {}, {}});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.log_part), std::string::npos) << c.name << "\n" << log;
    // The id token sent to the backend must stay out of the log on success and on failure alike.
    EXPECT_EQ(log.find("id-token-x"), std::string::npos) << c.name;
    const auto token = auth::session::load_valid_backend_session_token(store);
    // The null check comes first because building a std::string from a null pointer is undefined.
    EXPECT_EQ(token, c.token_after ? std::optional<std::string>(c.token_after) : std::nullopt)
        << c.name;
    const auto sent = backend.server.received("/auth/provider/resolve").at(0);
    EXPECT_EQ(sent.content_type, "application/json") << c.name;
    EXPECT_EQ(sent.authorization, "") << c.name;
  }
}

TEST(AccountResolution, UnreachableBackendKeepsTheStoredToken) {
  TestShell shell;
  shell.app.mutable_config().backend_base_url = testing_support::unreachable_url();
  shell.app.mutable_config().sign_in.allow_loopback_http = true;
  ASSERT_TRUE(
      auth::session::save_backend_session_token(shell.app.secret_store, {"old", 4102444800}));
  testing::internal::CaptureStderr();
  auth::resolve_canonical_account_awaited(shell.ctx, {"apple", "t", {}, {}, {}, {}});
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "apple login stage: canonical account resolution request failed ("),
            std::string::npos);
  // An empty optional compares unequal to the literal, so this also fails if the token was
  // removed.
  EXPECT_EQ(auth::session::load_valid_backend_session_token(shell.app.secret_store), "old");
}

}  // namespace
