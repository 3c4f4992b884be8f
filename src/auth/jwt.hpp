#pragma once

// RS256 JSON Web Tokens checked against a published key set (RFC 7515, 7517, 7519): the
// signature through OpenSSL, then expiry (60 s leeway), issuer and audience.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/strict_json.hpp"

namespace auth::jwt {

struct Jwk {
  std::string kid;
  std::string n;  // base64url, as the key set writes it
  std::string e;
};

// {"keys": [{kid, n, e}, ...]}: a key without one of the three makes the set unreadable.
base::Result<std::vector<Jwk>> parse_jwk_set(std::string_view text);

// The first key whose kid equals `kid` byte for byte.
const Jwk* find_key(const std::vector<Jwk>& keys, std::string_view kid);

// The header's "kid": nullopt inside a success when the header has none; an error when
// the header cannot be decoded.
base::Result<std::optional<std::string>> header_kid(std::string_view token);

// Whether the key's modulus and exponent make an RSA public key (the reason otherwise).
base::Result<void> check_key(const Jwk& key);

enum class Failure { Malformed, InvalidSignature, Expired, InvalidIssuer, InvalidAudience, Other };
std::string_view reason_word(Failure failure);

struct Rules {
  std::vector<std::string> issuers;
  std::string audience;
};

struct Checked {
  std::optional<Failure> failure;
  std::string payload;  // the decoded payload JSON when there is no failure
};

// Algorithm RS256 only; "exp" required; "nbf" and "iat" not checked.
Checked validate(std::string_view token, const Jwk& key, const Rules& rules);

// A JSON boolean as it is; a text is true only when exactly "true"; anything else refused.
bool read_lenient_bool(base::json::Reader& in);

}  // namespace auth::jwt
