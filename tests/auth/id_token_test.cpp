#include "auth/id_token.hpp"

#include <gtest/gtest.h>

#include "auth/jwt.hpp"
#include "auth/stand_ins.hpp"

namespace {

using auth::id_token::verify_google_id_token;
using nlohmann::json;
using testing_support::GoogleStandIn;
using testing_support::TestKey;

// The configuration is this object's own copy, so a test can redirect one endpoint, as
// KeySetFailures does, without affecting other tests.
struct Verifier {
  GoogleStandIn google;
  app::Config config = app::carried_config();
  Verifier() { google.configure(config); }

  // The verification's answer and the log it wrote.
  std::pair<base::Result<auth::id_token::GoogleIdTokenClaims>, std::string> verify(
      const std::string& token) {
    // The result is held in a variable so that the capture is still open while verification logs.
    // GoogleTest allows one stderr capture at a time, so calls to verify must not nest or overlap.
    testing::internal::CaptureStderr();
    auto result = verify_google_id_token(token, config.sign_in);
    return {std::move(result), testing::internal::GetCapturedStderr()};
  }
};

// Signed, so the cases can subtract from it and write the result as a JSON integer.
std::int64_t now() { return static_cast<std::int64_t>(auth::session::now_seconds()); }

TEST(GoogleIdToken, ClaimRulesAndTheirReasons) {
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    const char* reason;  // nullptr: accepted
  };
  // The two exp cases bracket the leeway: a token 59 seconds past its expiry is accepted, one 61
  // seconds past is not. now() runs inside the lambdas, when a case is applied, so time spent on
  // earlier cases does not eat into those one-second margins. A future nbf is accepted, so that
  // claim does not delay a token's validity.
  const Case cases[] = {
      {"as issued", [](json&) {}, nullptr},
      {"exp 59 s ago", [](json& c) { c["exp"] = now() - 59; }, nullptr},
      {"exp 61 s ago", [](json& c) { c["exp"] = now() - 61; }, "expired"},
      {"no exp", [](json& c) { c.erase("exp"); }, "other"},
      {"nbf in an hour", [](json& c) { c["nbf"] = now() + 3600; }, nullptr},
      {"issuer without scheme", [](json& c) { c["iss"] = "accounts.test"; }, nullptr},
      {"issuer with trailing slash", [](json& c) { c["iss"] = "https://accounts.test/"; },
       "invalid_issuer"},
      {"other audience", [](json& c) { c["aud"] = "someone-else"; }, "invalid_audience"},
      {"audience list",
       [](json& c) {
         // A list is accepted when one of its entries is the client id, even beside a foreign one.
         c["aud"] = json::array({"x", testing_support::kClientId});
       },
       nullptr},
      {"no email", [](json& c) { c.erase("email"); }, "other"},
      {"no sub", [](json& c) { c.erase("sub"); }, "other"},
      {"verified 1", [](json& c) { c["email_verified"] = 1; }, "other"},
      {"verified null", [](json& c) { c["email_verified"] = nullptr; }, "other"},
      {"name of wrong type", [](json& c) { c["name"] = 5; }, "other"},
  };
  Verifier v;
  const json original = v.google.claims;
  for (const auto& c : cases) {
    // Each case edits a fresh copy; otherwise a claim erased by one case would still be missing in
    // the next.
    json claims = original;
    c.change(claims);
    // Signing comes after the change, so the signature matches the altered claims and a refusal
    // comes from a claim rule.
    const auto [result, log] = v.verify(v.google.key.sign(v.google.key.header(), claims));
    EXPECT_EQ(result.ok(), c.reason == nullptr) << c.name << "\n" << log;
    // An accepted case has neither an error to read nor a reason to append; building the search
    // text from a null pointer would be undefined.
    if (c.reason != nullptr) {
      EXPECT_EQ(result.error().message, "Could not verify your Google identity") << c.name;
      EXPECT_NE(log.find(std::string("id_token validation failed — reason=") + c.reason),
                std::string::npos)
          << c.name << "\n"
          << log;
    }
  }
}

// Booleans and text are both readable here, unlike the number and the null refused above. Only the
// exact lower-case text "true" counts as verified: "TRUE" gives false, yet the token as a whole is
// still accepted.
TEST(GoogleIdToken, LenientEmailVerified) {
  Verifier v;
  struct Case {
    json value;
    bool verified;
  };
  for (const auto& [value, verified] : {Case{"true", true}, Case{"TRUE", false}, Case{"yes", false},
                                        Case{false, false}, Case{true, true}}) {
    json claims = v.google.claims;
    claims["email_verified"] = value;
    const auto [result, log] = v.verify(v.google.key.sign(v.google.key.header(), claims));
    ASSERT_TRUE(result) << value.dump();
    EXPECT_EQ(result->email_verified, verified) << value.dump();
  }
  json claims = v.google.claims;
  // A missing claim means unverified; it is not a reason to refuse the token.
  claims.erase("email_verified");
  EXPECT_FALSE(v.verify(v.google.key.sign(v.google.key.header(), claims)).first->email_verified);
}

TEST(GoogleIdToken, SignatureHeaderAndKeySet) {
  Verifier v;
  auto& key = v.google.key;
  // The shared kid gets the forged token past key selection, so the signature check itself has to
  // refuse it.
  const TestKey stranger("key-1");
  // Signed by another key that carries the published kid.
  auto [forged, forged_log] = v.verify(stranger.sign(stranger.header(), v.google.claims));
  EXPECT_FALSE(forged);
  EXPECT_NE(forged_log.find("reason=invalid_signature"), std::string::npos) << forged_log;

  json hs256 = key.header();
  hs256["alg"] = "HS256";
  EXPECT_NE(v.verify(key.sign(hs256, v.google.claims)).second.find("reason=other"),
            std::string::npos);

  // A compact signed token has three dot-separated parts; this adds a fourth. The test requires a
  // logged reason but does not fix which one.
  EXPECT_NE(v.verify(key.sign(key.header(), v.google.claims) + ".x").second.find("reason="),
            std::string::npos);

  // No kid: refused before any request for the keys.
  const auto before = v.google.server.received("/oauth2/v3/certs").size();
  auto [no_kid, no_kid_log] = v.verify(key.sign({{"alg", "RS256"}}, v.google.claims));
  EXPECT_FALSE(no_kid);
  EXPECT_NE(no_kid_log.find("id_token header missing 'kid'"), std::string::npos);
  // Compared with the earlier count, not with zero, because the verifications above may already
  // have fetched the keys.
  EXPECT_EQ(v.google.server.received("/oauth2/v3/certs").size(), before);

  // Unknown kid.
  json other_kid = key.header();
  other_kid["kid"] = "key-9";
  EXPECT_NE(
      v.verify(key.sign(other_kid, v.google.claims)).second.find("no JWKS key matched kid=key-9"),
      std::string::npos);

  // Of two keys with the token's kid the first is used: a stranger's key first fails.
  v.google.extra_keys = json::array({stranger.jwk()});
  EXPECT_FALSE(v.verify(key.sign(key.header(), v.google.claims)).first);
  // The stranger's key is withdrawn so that the next refusal can only come from the blank e-mail.
  v.google.extra_keys = json::array();

  // A blank e-mail passes validation, then fails the mapping.
  json blank = v.google.claims;
  blank["email"] = " ";
  auto [blank_result, blank_log] = v.verify(key.sign(key.header(), blank));
  EXPECT_FALSE(blank_result);
  EXPECT_NE(blank_log.find("claims mapping failed — email claim empty"), std::string::npos);
}

TEST(GoogleIdToken, KeySetFailures) {
  Verifier v;
  // One valid token serves both failures, so the difference in outcome comes from the key source
  // alone. An answer that cannot be read gives the "could not verify" message even behind a 500,
  // while no answer at all gives "could not reach".
  const std::string token = v.google.id_token();
  // A key set without "keys" behind a 500.
  v.google.server.routes().Get("/bad-keys", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content(R"({"error":"x"})", "application/json");
  });
  v.config.sign_in.google_jwks_url = v.google.server.url("/bad-keys");
  auto [bad, bad_log] = v.verify(token);
  EXPECT_EQ(bad.error().message, "Could not verify your Google identity");
  EXPECT_NE(bad_log.find("JWKS response parse failed (missing field `keys`"), std::string::npos)
      << bad_log;

  v.config.sign_in.google_jwks_url = testing_support::unreachable_url("/certs");
  auto [down, down_log] = v.verify(token);
  EXPECT_EQ(down.error().message, "Could not reach Google to verify your identity");
  EXPECT_NE(down_log.find("JWKS fetch failed"), std::string::npos);

  // A key without "n" makes the whole set unreadable.
  EXPECT_FALSE(auth::jwt::parse_jwk_set(R"({"keys":[{"kid":"a","e":"AQAB"}]})"));
}

}  // namespace
