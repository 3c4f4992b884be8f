#pragma once

// Google sign-in: OAuth 2.0 authorization code with PKCE for installed applications, the
// page in the system browser, the redirect to the loopback listener.

#include <optional>
#include <string>
#include <string_view>

#include "app/config.hpp"
#include "app/dispatcher.hpp"
#include "auth/user.hpp"

namespace auth::google {

// The failure of a build that carries no Google client id.
inline constexpr std::string_view kNotSetUpText = "Google sign-in is not set up in this build.";

std::string code_challenge_from_verifier(const std::string& verifier);

std::string build_authorization_url(const app::SignInSettings& settings,
                                    const std::string& redirect_uri, const std::string& challenge,
                                    const std::string& state,
                                    const std::optional<std::string>& locale);

// One attempt, framed by "auth-started" and "auth-ended".
base::Result<AuthenticatedUser> google_login(app::CommandContext& ctx,
                                             const std::optional<std::string>& locale);

}  // namespace auth::google
