#pragma once

// What survives a restart of a sign-in, kept in the user's credential store under the
// service name: the session, the Google refresh token and the backend session token.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/secret_store.hpp"
#include "auth/user.hpp"
#include "base/result.hpp"

namespace auth::session {

inline constexpr std::string_view kSessionAccount = "session";
inline constexpr std::string_view kRefreshTokenAccount = "google_refresh_token";
inline constexpr std::string_view kBackendTokenAccount = "backend_session_token";

struct PersistedSession {
  AuthenticatedUser user;
  std::uint64_t last_online_verified_at = 0;
  std::uint64_t session_created_at = 0;
};

struct BackendSessionToken {
  std::string token;
  std::uint64_t expires_at = 0;
};

// Compact snake_case JSON, every key written.
std::string serialize_session(const PersistedSession& session);
base::Result<PersistedSession> parse_session(std::string_view text);
std::string serialize_backend_token(const BackendSessionToken& token);
base::Result<BackendSessionToken> parse_backend_token(std::string_view text);

// The current Unix second; 0 for a clock before 1970.
std::uint64_t now_seconds();

std::optional<PersistedSession> load_session(app::SecretStore& store);
base::Result<void> save_session(app::SecretStore& store, const PersistedSession& session);
void delete_session(app::SecretStore& store);
std::optional<std::string> load_refresh_token(app::SecretStore& store);
void delete_refresh_token(app::SecretStore& store);

// Stores a new sign-in's session (both times now) and, when given, its refresh token;
// failures are only logged, so a sign-in never fails for them.
void persist_new_session(app::SecretStore& store, const AuthenticatedUser& user,
                         const std::optional<std::string>& refresh_token);
// A logout begins a new era. Work that began before it (a background revalidation, an
// account resolution) writes only within the era it began in, so the logout wins.
using Era = std::uint64_t;
Era current_era();
// Runs `write` under the lock a logout takes, when no logout has come since `era`; false
// (nothing run) when one has.
bool write_within_era(Era era, const std::function<void()>& write);

// After an online revalidation begun in `era`: the new values, last check now, sign-in
// time kept. False when a logout has come since.
bool persist_revalidated_session(app::SecretStore& store, Era era, const PersistedSession& previous,
                                 const AuthenticatedUser& user);

AuthenticatedUser into_authenticated_user(const PersistedSession& session);

base::Result<void> save_backend_session_token(app::SecretStore& store,
                                              const BackendSessionToken& token);
// The stored token while now < its expiry.
std::optional<std::string> load_valid_backend_session_token(app::SecretStore& store);
base::Result<void> renew_backend_session_token(app::SecretStore& store, const std::string& token,
                                               std::uint64_t expires_at);

base::Result<void> persist_email_session(app::SecretStore& store, const AuthenticatedUser& user,
                                         const std::optional<std::string>& token,
                                         const std::optional<std::uint64_t>& expires_at);

// Removes all three entries and begins a new era; never fails.
void logout_session(app::SecretStore& store);

}  // namespace auth::session
