#pragma once

// Google's ID token checked against Google's published keys and this program's client.

#include <optional>
#include <string>

#include "app/config.hpp"
#include "base/http.hpp"
#include "base/result.hpp"

namespace auth::id_token {

struct GoogleIdTokenClaims {
  std::string sub;
  std::string email;
  std::optional<std::string> given_name;
  std::optional<std::string> family_name;
  std::optional<std::string> name;
  std::optional<std::string> picture;
  bool email_verified = false;
};

base::Result<GoogleIdTokenClaims> parse_google_claims(std::string_view payload);

// The claims, or "Could not reach Google to verify your identity" (no key set) or "Could
// not verify your Google identity". The key set is fetched anew every time.
base::Result<GoogleIdTokenClaims> verify_google_id_token(const std::string& token,
                                                         const app::SignInSettings& settings);

inline constexpr const char* kUnreachable = "Could not reach Google to verify your identity";
inline constexpr const char* kRefused = "Could not verify your Google identity";

// The HTTP options every sign-in request uses.
base::http::Options http_options(const app::SignInSettings& settings);

}  // namespace auth::id_token
