#pragma once

// A stored sign-in back at start-up: trusted offline within 48 h of its last online check
// (revalidated behind it when a refresh token is stored), revalidated with Google first
// otherwise. Entries are deleted only when Google definitively refuses them.

#include <cstdint>
#include <optional>

#include "app/dispatcher.hpp"
#include "auth/session_store.hpp"
#include "auth/user.hpp"

namespace auth::google {

inline constexpr std::uint64_t kOfflineWindowSeconds = 172800;

// At most kOfflineWindowSeconds since the last online check; a future time counts as 0.
bool within_offline_window(std::uint64_t last_online_verified_at, std::uint64_t now);

std::optional<AuthenticatedUser> restore_session(app::CommandContext& ctx);

// Revalidates a Google session with its refresh token and has the backend issue a new
// session token; whether a valid one is stored afterwards. Deletes nothing, and writes
// nothing once a logout has come since `era`.
bool attempt_silent_backend_session_refresh(app::CommandContext& ctx, session::Era era);

}  // namespace auth::google
