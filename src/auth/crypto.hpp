#pragma once

// The few cryptographic steps of the sign-ins, all through OpenSSL.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace auth::crypto {

// Base64url without padding (RFC 4648 section 5).
std::string base64url_encode(std::string_view bytes);
// Refuses padding, symbols outside the alphabet and an impossible length.
std::optional<std::string> base64url_decode(std::string_view text);

std::string sha256(std::string_view bytes);

// 32 bytes of the system's secure random source in base64url (43 characters): a PKCE
// verifier, an OAuth state or a nonce.
std::string random_token();

// Whether modulus `n` and exponent `e` (big-endian bytes) make an RSA public key.
base::Result<void> check_rsa_public_key(std::string_view n, std::string_view e);

// Whether `signature` is an RSASSA-PKCS1-v1_5 SHA-256 signature of `message` under the
// public key of modulus `n` and exponent `e` (big-endian bytes). The key construction's
// failure is an error; a signature that does not verify is false.
base::Result<bool> verify_rs256(std::string_view n, std::string_view e, std::string_view message,
                                std::string_view signature);

}  // namespace auth::crypto
