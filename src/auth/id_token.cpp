/*
 * Decides whether a Google ID token can be believed and, if so, returns its claims. The key id in
 * the token's header picks one key from Google's freshly fetched set; that key and the configured
 * issuers and client id then go to the JWT check. Claims are read only from the payload which that
 * check hands back. Each failure is logged with its own reason, while the caller sees one of two
 * texts, and session restore tells them apart to decide whether to keep a session.
 */
#include "auth/id_token.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "auth/jwt.hpp"
#include "auth/user.hpp"

namespace auth::id_token {

namespace {

GoogleIdTokenClaims read_claims(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 7> keys = {
      "sub", "email", "given_name", "family_name", "name", "picture", "email_verified"};
  // The first two entries cover "sub" and "email"; the other five are left out of the list and so
  // are false. The order must match the keys above and the cases below.
  static constexpr std::array<bool, 7> required = {true, true};
  GoogleIdTokenClaims c;
  base::json::read_fields(in, "struct GoogleIdTokenClaims", keys, required, [&](std::size_t i) {
    switch (i) {
      case 0:
        c.sub = in.text();
        break;
      case 1:
        c.email = in.text();
        break;
      case 2:
        c.given_name = in.optional_text();
        break;
      case 3:
        c.family_name = in.optional_text();
        break;
      case 4:
        c.name = in.optional_text();
        break;
      case 5:
        c.picture = in.optional_text();
        break;
      default:
        // Index 6, "email_verified", which may arrive as a boolean or as text. When the claim is
        // absent, the field keeps its default of false.
        c.email_verified = jwt::read_lenient_bool(in);
        break;
    }
  });
  return c;
}

// True for an empty string as well, since all_of holds for an empty range. The unsigned char
// parameter matters: isspace is undefined for negative values, which UTF-8 bytes can give as plain
// char.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isspace(c) != 0; });
}

const char* kStage = "Google login stage: ";

// Drops the parse error so that the caller can treat an unreadable payload and a failed check
// alike.
std::optional<GoogleIdTokenClaims> parse_google_claims_opt(std::string_view payload) {
  auto claims = parse_google_claims(payload);
  if (!claims) return std::nullopt;
  return std::move(claims).value();
}

}  // namespace

base::http::Options http_options(const app::SignInSettings& settings) {
  return base::http::Options{settings.connect_timeout, settings.stall_timeout,
                             settings.allow_loopback_http};
}

base::Result<GoogleIdTokenClaims> parse_google_claims(std::string_view payload) {
  return base::json::read_document<GoogleIdTokenClaims>(payload, read_claims);
}

base::Result<GoogleIdTokenClaims> verify_google_id_token(const std::string& token,
                                                         const app::SignInSettings& settings) {
  const std::string stage = kStage;
  log_line(stage + "id_token verification started");
  // The header is not verified at this point; its key id serves only to choose a key. Reading it
  // first also spares the network request when the token cannot be decoded.
  auto kid = jwt::header_kid(token);
  if (!kid) {
    log_line(stage + "id_token header decode failed (" + kid.error().message + ")");
    return base::fail(kRefused);
  }
  if (!kid->has_value()) {
    log_line(stage + "id_token header missing 'kid'");
    return base::fail(kRefused);
  }
  log_line(stage + "kid lookup — kid=" + **kid);

  // Only a fetch without a reply gives kUnreachable. Later failures give kRefused, on which
  // session restore deletes the stored session.
  auto reply = base::http::send({"GET", settings.google_jwks_url, {}, {}}, http_options(settings));
  if (!reply) {
    log_line(stage + "JWKS fetch failed (" + reply.error().message + ")");
    return base::fail(kUnreachable);
  }
  auto keys = jwt::parse_jwk_set(reply->body);
  if (!keys) {
    log_line(stage + "JWKS response parse failed (" + keys.error().message + ")");
    return base::fail(kRefused);
  }
  log_line(stage + "JWKS retrieved — " + std::to_string(keys->size()) + " keys");
  const jwt::Jwk* key = jwt::find_key(*keys, **kid);
  if (key == nullptr) {
    log_line(stage + "no JWKS key matched kid=" + **kid);
    return base::fail(kRefused);
  }
  // Checking the key on its own lets the log tell an unusable published key from a bad token.
  if (auto usable = jwt::check_key(*key); !usable) {
    log_line(stage + "decoding key construction failed (" + usable.error().message + ")");
    return base::fail(kRefused);
  }

  // The audience is this program's client id, so a token Google issued to another application is
  // refused even though its signature is genuine.
  const auto checked =
      jwt::validate(token, *key, jwt::Rules{settings.google_issuers, settings.google_client_id});
  // An unreadable payload (a claim missing or mistyped) counts as "other".
  const auto claims = checked.failure ? std::nullopt : parse_google_claims_opt(checked.payload);
  if (!claims) {
    const auto reason = checked.failure ? jwt::reason_word(*checked.failure) : "other";
    log_line(stage + "id_token validation failed — reason=" + std::string(reason));
    return base::fail(kRefused);
  }
  log_line(stage + "id_token signature+issuer+audience+expiration validated");
  // The reader only makes sure that "email" is there as text, so an empty or all-space value has
  // to be caught here.
  if (blank(claims->email)) {
    log_line(stage + "claims mapping failed — email claim empty");
    return base::fail(kRefused);
  }
  log_line(stage + "claims mapped successfully");
  return *claims;
}

}  // namespace auth::id_token
