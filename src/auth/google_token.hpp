#pragma once

// Google's OAuth token endpoint: the code exchange of a sign-in and the refresh grant.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/config.hpp"
#include "auth/id_token.hpp"
#include "auth/user.hpp"

namespace auth::google {

struct TokenResponse {
  std::string id_token;
  std::optional<std::string> refresh_token;
};

struct TokenOutcome {
  std::optional<TokenResponse> reply;
  // "Could not reach Google to complete sign-in" or "Could not complete Google sign-in".
  std::string error;
  // Google refused the grant itself (400 or 401: an invalid or revoked grant), as opposed
  // to a network failure, a time-out or a server fault.
  bool definitive_rejection = false;
};

using FormPairs = std::vector<std::pair<std::string, std::string>>;

TokenOutcome post_token_request(const FormPairs& pairs, const app::SignInSettings& settings);
TokenOutcome refresh_access_token(const std::string& refresh_token,
                                  const app::SignInSettings& settings);

// The signed-in user a verified ID token names.
AuthenticatedUser user_from_claims(const id_token::GoogleIdTokenClaims& claims);

}  // namespace auth::google
