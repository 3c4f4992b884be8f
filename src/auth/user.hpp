#pragma once

// The signed-in user as every sign-in path ends and the web UI receives it, the events
// that frame a browser sign-in, and the OAuth state check of its redirect.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "base/strict_json.hpp"

namespace auth {

struct AuthenticatedUser {
  std::string provider;  // "google", "apple" or "email"
  std::string provider_user_id;
  std::string email;
  bool email_verified = false;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> display_name;
  std::optional<std::string> avatar_url;
};

// The eight camelCase keys in order, an absent value as null.
nlohmann::ordered_json to_json(const AuthenticatedUser& user);
AuthenticatedUser read_authenticated_user(base::json::Reader& in);

// The text every browser sign-in gives when the user closes its sheet.
inline constexpr std::string_view kCancelledText = "Sign-in was cancelled.";

// "success", "cancelled" or "error" for an attempt's outcome.
std::string_view result_word(const base::Result<AuthenticatedUser>& outcome);

// Best effort: a failed emission is dropped.
void emit_auth_started(app::AppHandle& app, std::string_view provider);
void emit_auth_ended(app::AppHandle& app, std::string_view provider,
                     const base::Result<AuthenticatedUser>& outcome);

// Exact byte equality of the returned state with the attempt's state.
base::Result<void> validate_state(std::string_view expected,
                                  const std::optional<std::string>& returned);

// A JSON integer of 0 or more (Unix seconds).
std::uint64_t read_u64(base::json::Reader& in);

// "[Quorvane auth] " + line on standard error. Never given a token, code, state or nonce.
void log_line(std::string_view line);

}  // namespace auth
