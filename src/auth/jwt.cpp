/*
 * Takes a compact JSON Web Token apart and checks it against one RSA key and a set of rules. A
 * caller first reads the key id from the header, finds that key in a parsed key set, and then
 * validates the token with it. Validation goes from the form of the token to its algorithm,
 * signature, expiry, issuer and audience, and stops at the first failure. The payload is handed
 * back only when all of these pass.
 */
#include "auth/jwt.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "auth/crypto.hpp"
#include "auth/session_store.hpp"

namespace auth::jwt {

namespace {

constexpr std::int64_t kLeewaySeconds = 60;

// Views into the token's own text, valid only as long as that text lives.
struct Parts {
  std::string_view header, payload, signature;
};

// Demands exactly two dots. For "a.b.c" they are at 1 and 3, which gives "a", "b" and "c"; "a.b"
// and "a.b.c.d" are refused. Empty parts pass here and are left to the later steps.
std::optional<Parts> split(std::string_view token) {
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return Parts{token.substr(0, first), token.substr(first + 1, second - first - 1),
               token.substr(second + 1)};
}

// Parsing runs with exceptions turned off, so bad JSON comes back as a discarded value. Arrays and
// plain values are refused too, since the callers look up members by name.
std::optional<nlohmann::json> decode_object(std::string_view part) {
  const auto bytes = crypto::base64url_decode(part);
  if (!bytes) return std::nullopt;
  auto value = nlohmann::json::parse(*bytes, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

Jwk read_jwk(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 3> keys = {"kid", "n", "e"};
  static constexpr std::array<bool, 3> required = {true, true, true};
  Jwk key;
  base::json::read_fields(in, "struct Jwk", keys, required, [&](std::size_t i) {
    (i == 0 ? key.kid : i == 1 ? key.n : key.e) = in.text();
  });
  return key;
}

std::vector<Jwk> read_jwk_set(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 1> keys = {"keys"};
  static constexpr std::array<bool, 1> required = {true};
  std::vector<Jwk> set;
  base::json::read_fields(in, "struct JwkSet", keys, required, [&](std::size_t) {
    in.read_array("a sequence", [&] { set.push_back(read_jwk(in)); });
  });
  return set;
}

// The JWT standard lets "aud" be a single text or an array. In an array one exact match is enough,
// and items that are not text are skipped.
bool audience_matches(const nlohmann::json& aud, const std::string& audience) {
  if (aud.is_string()) return aud.get<std::string>() == audience;
  if (!aud.is_array()) return false;
  for (const auto& item : aud) {
    if (item.is_string() && item.get<std::string>() == audience) return true;
  }
  return false;
}

}  // namespace

base::Result<std::vector<Jwk>> parse_jwk_set(std::string_view text) {
  return base::json::read_document<std::vector<Jwk>>(text, read_jwk_set);
}

// The pointer leads into `keys`, so the vector must outlive it and stay unchanged while it is
// used.
const Jwk* find_key(const std::vector<Jwk>& keys, std::string_view kid) {
  for (const auto& key : keys) {
    if (key.kid == kid) return &key;
  }
  return nullptr;
}

base::Result<std::optional<std::string>> header_kid(std::string_view token) {
  const auto dot = token.find('.');
  // Without a dot, substr takes the whole token; the check below then refuses it even if it
  // decodes.
  const auto header = decode_object(token.substr(0, dot));
  if (dot == std::string_view::npos || !header) {
    return base::fail("the token header is not base64url-encoded JSON");
  }
  const auto kid = header->find("kid");
  // A "kid" that is not text counts as absent, not as an error.
  if (kid == header->end() || !kid->is_string()) return std::optional<std::string>{};
  return std::optional<std::string>(kid->get<std::string>());
}

base::Result<void> check_key(const Jwk& key) {
  const auto n = crypto::base64url_decode(key.n);
  const auto e = crypto::base64url_decode(key.e);
  if (!n || !e) return base::fail("the key's modulus or exponent is not base64url");
  return crypto::check_rsa_public_key(*n, *e);
}

std::string_view reason_word(Failure failure) {
  switch (failure) {
    case Failure::Malformed:
      return "malformed_token";
    case Failure::InvalidSignature:
      return "invalid_signature";
    case Failure::Expired:
      return "expired";
    case Failure::InvalidIssuer:
      return "invalid_issuer";
    case Failure::InvalidAudience:
      return "invalid_audience";
    default:
      return "other";
  }
}

Checked validate(std::string_view token, const Jwk& key, const Rules& rules) {
  const auto parts = split(token);
  if (!parts) return {Failure::Malformed, {}};
  const auto header = decode_object(parts->header);
  if (!header) return {Failure::Other, {}};
  const auto alg = header->find("alg");
  // The algorithm is fixed here and not taken from the token, so a header naming "none" or an HMAC
  // method cannot change how the signature is checked.
  if (alg == header->end() || !alg->is_string() || alg->get<std::string>() != "RS256") {
    return {Failure::Other, {}};
  }
  const auto signature = crypto::base64url_decode(parts->signature);
  const auto n = crypto::base64url_decode(key.n);
  const auto e = crypto::base64url_decode(key.e);
  if (!signature || !n || !e) return {Failure::Other, {}};
  // The signature covers the encoded header, the dot and the encoded payload exactly as sent. For
  // "a.b.c" that is 1 + 1 + 1 = 3 characters, "a.b". Encoding the parts again could give different
  // bytes.
  const std::string_view signed_part =
      token.substr(0, parts->header.size() + 1 + parts->payload.size());
  auto verified = crypto::verify_rs256(*n, *e, signed_part, *signature);
  // An error means the key could not be built and is reported as Other; a false result means the
  // signature does not match.
  if (!verified) return {Failure::Other, {}};
  if (!*verified) return {Failure::InvalidSignature, {}};

  // The claims are looked at only after the signature has passed. The decoded bytes are kept
  // beside the parsed object because the caller reads its own claims from the text.
  const auto payload_bytes = crypto::base64url_decode(parts->payload);
  if (!payload_bytes) return {Failure::Other, {}};
  const auto claims = decode_object(parts->payload);
  if (!claims) return {Failure::Other, {}};
  const auto exp = claims->find("exp");
  if (exp == claims->end() || !exp->is_number()) return {Failure::Other, {}};
  const auto now = static_cast<double>(session::now_seconds());
  // The leeway allows for clocks that differ a little. With exp = 1000 the token is accepted up to
  // now = 1060 and expired from 1061.
  if (exp->get<double>() + static_cast<double>(kLeewaySeconds) < now) {
    return {Failure::Expired, {}};
  }
  const auto iss = claims->find("iss");
  // Starts as false, so a missing issuer, one that is not text, or an empty list of accepted
  // issuers is refused.
  bool issuer_ok = false;
  if (iss != claims->end() && iss->is_string()) {
    for (const auto& accepted : rules.issuers) issuer_ok = issuer_ok || *iss == accepted;
  }
  if (!issuer_ok) return {Failure::InvalidIssuer, {}};
  const auto aud = claims->find("aud");
  if (aud == claims->end() || !audience_matches(*aud, rules.audience)) {
    return {Failure::InvalidAudience, {}};
  }
  return {std::nullopt, *payload_bytes};
}

bool read_lenient_bool(base::json::Reader& in) {
  const char c = in.peek();
  // The next character alone tells the type: "t" or "f" starts a JSON boolean, a quote starts a
  // text. Any other start ends in fail, which must not return, as no value follows it.
  if (c == 't' || c == 'f') return in.boolean();
  if (c == '"') return in.text() == "true";
  in.fail("data did not match any variant of untagged enum BoolOrString");
}

}  // namespace auth::jwt
