#pragma once

// Sign in with Apple run by the backend as a web flow: the browser comes back to the
// loopback listener with a one-time hand-off code, which the backend exchanges for the
// user and a backend session token.

#include <cstdint>
#include <optional>
#include <string>

#include "app/dispatcher.hpp"
#include "auth/user.hpp"

namespace auth::apple_web {

struct AppleWebExchangeResponse {
  std::string email;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> display_name;
  std::optional<std::string> avatar_url;
  std::string provider_user_id;
  std::string session_token;
  std::uint64_t session_token_expires_at = 0;
};

base::Result<AppleWebExchangeResponse> parse_exchange_response(std::string_view text);
AuthenticatedUser map_response_to_user(const AppleWebExchangeResponse& reply);

std::string build_start_url(const std::string& backend_base_url, const std::string& redirect_uri,
                            const std::string& state);

// One attempt, framed by "auth-started" and "auth-ended".
base::Result<AuthenticatedUser> apple_login_web(app::CommandContext& ctx);

}  // namespace auth::apple_web

namespace auth::apple {

// Sign in with Apple through the system's own sheet does not exist on Linux.
inline constexpr const char* kNativeUnavailable =
    "Sign in with Apple through the system is not available on Linux; use the Apple button "
    "of the sign-in screen instead.";

}  // namespace auth::apple
