/*
 * Checks how sessions, refresh tokens and backend tokens are written to the secret store and read
 * back, first through the store functions and then through the bridge commands built on them.
 * Reading is strict about types and duplicates, but an unreadable or expired record is reported as
 * none and left in place. The tests therefore often look at the raw entry beside the loaded value,
 * because the two can differ. The closing tests cover the user's JSON form, the result word and
 * the state comparison used by sign-in.
 */
#include "auth/session_store.hpp"

#include <gtest/gtest.h>

#include "support/command_cases.hpp"
#include "support/fake_app.hpp"

namespace {

using namespace auth::session;
using testing_support::TestShell;

// The three absent names make the stored text show explicit nulls.
const auth::AuthenticatedUser kEmailUser{"email", "e-1",        "e@x.test",   true,
                                         "Eve",   std::nullopt, std::nullopt, std::nullopt};

TEST(SessionRecords, SessionTextRoundTripsInItsKeyOrder) {
  // The times are positional: 100 is the last online verification, 50 the creation. Different
  // values expose a swap of the two.
  const PersistedSession session{kEmailUser, 100, 50};
  const std::string text = serialize_session(session);
  // Compares the exact text, so renaming or reordering a stored key fails here. Stored keys use
  // underscores, unlike the camel-case form sent over the bridge.
  EXPECT_EQ(text,
            R"({"provider":"email","provider_user_id":"e-1","email":"e@x.test",)"
            R"("email_verified":true,"first_name":"Eve","last_name":null,"display_name":null,)"
            R"("avatar_url":null,"last_online_verified_at":100,"session_created_at":50})");
  const auto back = parse_session(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->user.first_name, "Eve");
  EXPECT_EQ(back->user.last_name, std::nullopt);
  EXPECT_EQ(back->session_created_at, 50u);
}

TEST(SessionRecords, StrictReadingOfStoredSessions) {
  // A fragment without its opening brace and ending in a comma, so each case can add its own
  // times. It leaves out the optional names and already contains "email", which is what makes the
  // later "email":"f" a duplicate.
  const std::string base =
      R"("provider":"google","provider_user_id":"g","email":"e","email_verified":false,)";
  struct Case {
    const char* name;
    std::string text;
    const char* error_part;  // nullptr: readable
  };
  // Missing optional names and unknown keys are tolerated; a missing required field, a wrong type,
  // a negative or fractional time, a repeated key or text after the object is refused. error_part
  // needs to be only a piece of the message, but it fixes details such as i64 for a text time and
  // u64 for a negative one.
  const Case cases[] = {
      {"empty object", "{}", "missing field `provider`"},
      {"no created time", "{" + base + R"("last_online_verified_at":1})",
       "missing field `session_created_at`"},
      {"optional names missing",
       "{" + base + R"("last_online_verified_at":1,"session_created_at":1})", nullptr},
      {"unknown key ignored",
       "{" + base + R"("x":[1],"last_online_verified_at":1,"session_created_at":1})", nullptr},
      {"verified as text",
       R"({"provider":"google","provider_user_id":"g","email":"e","email_verified":"true",)"
       R"("last_online_verified_at":1,"session_created_at":1})",
       "expected a boolean"},
      {"time as text", "{" + base + R"("last_online_verified_at":"1","session_created_at":1})",
       "expected i64"},
      {"negative time", "{" + base + R"("last_online_verified_at":-1,"session_created_at":1})",
       "expected u64"},
      {"fractional time", "{" + base + R"("last_online_verified_at":1.5,"session_created_at":1})",
       "floating point"},
      {"duplicate key",
       "{" + base + R"("email":"f","last_online_verified_at":1,"session_created_at":1})",
       "duplicate field `email`"},
      {"trailing text", "{" + base + R"("last_online_verified_at":1,"session_created_at":1} x)",
       "trailing characters"},
  };
  for (const auto& c : cases) {
    const auto session = parse_session(c.text);
    EXPECT_EQ(session.ok(), c.error_part == nullptr) << c.name;
    // Both conditions are needed: a text that was wrongly accepted has no error to read, and one
    // wrongly refused has no expected part to search for.
    if (!session && c.error_part != nullptr) {
      EXPECT_NE(session.error().message.find(c.error_part), std::string::npos)
          << c.name << ": " << session.error().message;
    }
  }
}

TEST(SessionStore, UnparsableSessionReadsAsNoneAndStays) {
  TestShell shell;
  auto& store = shell.app.secret_store;
  // With no entry at all the answer is also none, so the log is what sets an unreadable record
  // apart from a missing one.
  EXPECT_EQ(load_session(store), std::nullopt);
  store.set_entry("session", "{}");
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_session(store), std::nullopt);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("persisted session was unparsable (missing field `provider`"),
            std::string::npos)
      << log;
  // Reading must not delete or rewrite the record, even though it cannot be used.
  EXPECT_EQ(store.entry("session"), "{}");
}

TEST(SessionStore, BackendTokenIsValidStrictlyBeforeItsExpiry) {
  TestShell shell;
  auto& store = shell.app.secret_store;
  const auto now = now_seconds();
  struct Case {
    std::int64_t offset;
    bool valid;
  };
  // An expiry equal to the current second is already invalid. Only the valid case needs slack, and
  // five seconds give it; if the clock ticks during the loop, the other two merely move further
  // into the past.
  for (const auto [offset, valid] : {Case{5, true}, Case{0, false}, Case{-10, false}}) {
    ASSERT_TRUE(save_backend_session_token(store, {"tok", now + offset}));
    EXPECT_EQ(load_valid_backend_session_token(store).has_value(), valid) << offset;
    EXPECT_TRUE(store.entry("backend_session_token")) << "an expired token is kept";
  }
}

TEST(SessionStore, NewSessionKeepsAnEarlierRefreshTokenWhenNoneIsGiven) {
  TestShell shell;
  auto& store = shell.app.secret_store;
  persist_new_session(store, kEmailUser, std::string("refresh-old"));
  // A sign-in that brings no refresh token must not erase the earlier one, since passing nullopt
  // means "nothing new" here, not "remove".
  persist_new_session(store, kEmailUser, std::nullopt);
  EXPECT_EQ(load_refresh_token(store), "refresh-old");
  const auto session = load_session(store);
  ASSERT_TRUE(session);
  // A new sign-in counts as an online verification, so both times start out equal.
  EXPECT_EQ(session->last_online_verified_at, session->session_created_at);
}

TEST(SessionStore, WithoutSecretServiceNothingIsKeptAndTheLogSaysSo) {
  TestShell shell;
  // Makes the store act as if the system had no secret service. The failed write shows up in the
  // log, and the later load answers none.
  shell.app.secret_store.available = false;
  testing::internal::CaptureStderr();
  persist_new_session(shell.app.secret_store, kEmailUser, std::nullopt);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("email login stage: session persistence failed (keychain write failed: "
                     "no Secret Service is available, so sessions cannot be kept)"),
            std::string::npos)
      << log;
  EXPECT_EQ(load_session(shell.app.secret_store), std::nullopt);
}

// ---- the four commands through the bridge -------------------------------------------

TEST(SessionCommands, KeychainCommandsThroughTheBridge) {
  // The steps below share one store and build on each other: the token "t2" left by the second
  // renewal is still needed when the e-mail session is stored, so their order matters.
  TestShell shell;
  const auto table = composition::build_command_table();
  auto& store = shell.app.secret_store;
  auto call = [&](const char* name, const std::string& args = "{}") {
    return shell.call(table, name, nlohmann::json::parse(args));
  };

  EXPECT_EQ(call("get_backend_session_token").value, nullptr);
  // Kept as text because it is spliced into the JSON as a bare number; the quoted "1" further down
  // shows that a string is refused.
  const auto future = std::to_string(now_seconds() + 60);
  EXPECT_TRUE(
      call("renew_backend_session_token", R"({"token":"t1","expiresAt":)" + future + "}").resolved);
  EXPECT_EQ(call("get_backend_session_token").value, "t1");
  // An expiry in the past is stored as given and then reads as none.
  EXPECT_TRUE(call("renew_backend_session_token", R"({"token":"t2","expiresAt":1})").resolved);
  // The entry is still there; the command hides it because its expiry has passed.
  EXPECT_EQ(call("get_backend_session_token").value, nullptr);

  // Refused while the arguments are read, so "t3" never reaches the store, as the later search for
  // "t2" confirms.
  const auto refused = call("renew_backend_session_token", R"({"token":"t3","expiresAt":"1"})");
  EXPECT_FALSE(refused.resolved);
  EXPECT_EQ(refused.value,
            "invalid args `expiresAt` for command `renew_backend_session_token`: invalid type: "
            "string \"1\", expected u64");

  // Includes an unknown key and leaves out the optional names; the command accepts both.
  const std::string user =
      R"({"provider":"email","providerUserId":"e-1","email":"e@x.test","emailVerified":true,"x":1})";
  // Only the token: the session is stored, the backend token left as it was.
  EXPECT_TRUE(call("persist_email_session", R"({"user":)" + user + R"(,"backendSessionToken":"b"})")
                  .resolved);
  EXPECT_TRUE(store.entry("session"));
  // A token without its expiry is not stored. The raw entry is searched because "t2" has expired,
  // so the read command would answer null whether or not it had been replaced.
  EXPECT_NE(store.entry("backend_session_token")->find("\"t2\""), std::string::npos);
  EXPECT_TRUE(call("persist_email_session",
                   R"({"user":)" + user +
                       R"(,"backendSessionToken":"b","backendSessionTokenExpiresAt":)" + future +
                       "}")
                  .resolved);
  // With token and expiry both given, the new token replaces "t2" and is valid.
  EXPECT_EQ(call("get_backend_session_token").value, "b");

  // A well-formed user from another provider is refused by the command's own rule, with a plain
  // message instead of an argument error.
  const auto google = call(
      "persist_email_session",
      R"({"user":{"provider":"google","providerUserId":"g","email":"g@x","emailVerified":true}})");
  EXPECT_EQ(google.value, "persist_email_session is only for the email provider");
  // The flag must be a real boolean here, although the same text is accepted in a Google ID
  // token's claims.
  const auto text_flag = call(
      "persist_email_session",
      R"({"user":{"provider":"email","providerUserId":"g","email":"g@x","emailVerified":"true"}})");
  EXPECT_FALSE(text_flag.resolved);
  EXPECT_NE(text_flag.value.get<std::string>().find("invalid args `user`"), std::string::npos);

  testing::internal::CaptureStderr();
  EXPECT_EQ(call("logout_session").value, nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "[Quorvane auth] Logout: secure session, refresh token, and backend session "
                "token deleted from Keychain"),
            std::string::npos);
  EXPECT_FALSE(store.entry("session"));
  EXPECT_FALSE(store.entry("backend_session_token"));
}

// Absent names are sent as null, not left out, so the receiver sees the same eight keys for every
// user.
TEST(SessionCommands, UserSerialisesEveryKeyInOrder) {
  const auth::AuthenticatedUser user{"google", "g", "e", false, {}, {}, {}, {}};
  EXPECT_EQ(auth::to_json(user).dump(),
            R"({"provider":"google","providerUserId":"g","email":"e","emailVerified":false,)"
            R"("firstName":null,"lastName":null,"displayName":null,"avatarUrl":null})");
}

// Cancellation is recognised by the exact message: an added trailing space or a lower-case first
// letter turns it into "error". Rewording that message therefore changes the reported word unless
// both sides change together.
TEST(SignInEvents, ResultWordAndStateCheck) {
  using R = base::Result<auth::AuthenticatedUser>;
  EXPECT_EQ(auth::result_word(R(auth::AuthenticatedUser{})), "success");
  EXPECT_EQ(auth::result_word(R(base::fail("Sign-in was cancelled."))), "cancelled");
  EXPECT_EQ(auth::result_word(R(base::fail("Sign-in was cancelled. "))), "error");
  EXPECT_EQ(auth::result_word(R(base::fail("sign-in was cancelled."))), "error");

  EXPECT_TRUE(auth::validate_state("abc", std::string("abc")));
  // A missing, empty, different or differently cased state is refused with one message, so the
  // comparison is exact and the text does not tell which case occurred.
  for (const auto& returned :
       {std::optional<std::string>{}, std::optional<std::string>(""),
        std::optional<std::string>("abd"), std::optional<std::string>("ABC")}) {
    const auto checked = auth::validate_state("abc", returned);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message, "Sign-in could not be verified. Please try again.");
  }
}

}  // namespace
