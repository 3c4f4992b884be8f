/*
 * Brings back a stored sign-in at start-up and renews it with Google when needed. A session
 * checked recently enough is returned at once, with a silent refresh queued on the workers; an
 * older one must first pass a token refresh and ID token verification. Both paths carry an era,
 * read before the slow network work, to the store and to account resolution, so that a logout in
 * between is not overwritten. Stored data is deleted when the sign-in can no longer be renewed,
 * but kept when Google could not be reached.
 */
#include "auth/session_restore.hpp"

#include <boost/asio/post.hpp>

#include "app/runtime.hpp"
#include "auth/account_resolution.hpp"
#include "auth/google_token.hpp"
#include "auth/id_token.hpp"
#include "auth/session_store.hpp"

namespace auth::google {

namespace {

// The new ID token travels with the user because account resolution needs both.
struct Revalidated {
  AuthenticatedUser user;
  std::string id_token;
};

ResolveRequest resolve_request(const Revalidated& r, session::Era era) {
  return {"google",          r.id_token, r.user.first_name, r.user.last_name, r.user.display_name,
          r.user.avatar_url, era};
}

}  // namespace

// The subtraction is unsigned, so a check time later than `now` would wrap to a huge age; it
// counts as age 0 instead. An age exactly equal to the limit is still inside the window.
bool within_offline_window(std::uint64_t last_online_verified_at, std::uint64_t now) {
  const std::uint64_t age = now > last_online_verified_at ? now - last_online_verified_at : 0;
  return age <= kOfflineWindowSeconds;
}

std::optional<AuthenticatedUser> restore_session(app::CommandContext& ctx) {
  // Read before the session is loaded, so a logout during the network calls below shows up as a
  // changed era when the result is stored.
  const session::Era era = session::current_era();
  auto& store = ctx.app.secrets();
  const auto& settings = ctx.app.config().sign_in;
  const auto session = session::load_session(store);
  if (!session) {
    log_line("Session restore: no persisted session found");
    return std::nullopt;
  }
  const auto now = session::now_seconds();
  // A clock before 1970 reads 0, which keeps every session inside the window.
  if (now == 0 || within_offline_window(session->last_online_verified_at, now)) {
    log_line("Session restore: within the 48h offline window — restoring without network");
    // Without a refresh token there is nothing to revalidate with, so no task is queued. The
    // caller gets the stored user without waiting, and the task's result is dropped.
    if (session::load_refresh_token(store)) {
      // The era of this answer: a logout after it wins over the revalidation behind it.
      boost::asio::post(ctx.runtime.workers, [&ctx, era = session::current_era()] {
        (void)attempt_silent_backend_session_refresh(ctx, era);
      });
    }
    return session::into_authenticated_user(*session);
  }

  log_line("Session restore: outside the 48h offline window — online revalidation required");
  // The refresh below speaks to Google only, so a session of another provider is treated as having
  // no token.
  const auto refresh_token =
      session->user.provider == "google" ? session::load_refresh_token(store) : std::nullopt;
  // Such a session can never be renewed, so it is deleted and the user has to sign in again.
  if (!refresh_token) {
    log_line("Session restore: no refresh token available — cannot revalidate");
    session::delete_session(store);
    return std::nullopt;
  }
  const auto tokens = refresh_access_token(*refresh_token, settings);
  if (!tokens.reply) {
    if (!tokens.definitive_rejection) {
      // No network, a time-out or a fault at Google says nothing about the grant.
      log_line("Session restore: refresh token exchange did not complete — session kept");
      return std::nullopt;
    }
    log_line("Session restore: refresh token exchange failed — expired or revoked");
    // The refused refresh token goes together with the session, as keeping it would only repeat
    // the refusal at the next start.
    session::delete_session(store);
    session::delete_refresh_token(store);
    return std::nullopt;
  }
  auto claims = id_token::verify_google_id_token(tokens.reply->id_token, settings);
  if (!claims) {
    // Told apart by the message text, so verify_google_id_token must pass kUnreachable on
    // unchanged. Adding words to it would send a network failure into the deletion below.
    if (claims.error().message == id_token::kUnreachable) {
      log_line("Session restore: Google's keys could not be fetched — session kept");
      return std::nullopt;
    }
    log_line("Session restore: revalidated id_token failed verification");
    session::delete_session(store);
    session::delete_refresh_token(store);
    return std::nullopt;
  }
  const Revalidated revalidated{user_from_claims(*claims), tokens.reply->id_token};
  // When the store does not take the result, for instance after a logout, no user is returned and
  // no account is resolved.
  if (!session::persist_revalidated_session(store, era, *session, revalidated.user)) {
    return std::nullopt;
  }
  log_line("Session restore: online revalidation succeeded");
  resolve_canonical_account_awaited(ctx, resolve_request(revalidated, era));
  return revalidated.user;
}

// Repeats the online part of the restore but deletes nothing on failure: every early exit returns
// false and leaves the stored session and refresh token in place.
bool attempt_silent_backend_session_refresh(app::CommandContext& ctx, session::Era era) {
  auto& store = ctx.app.secrets();
  const auto& settings = ctx.app.config().sign_in;
  const auto session = session::load_session(store);
  if (!session || session->user.provider != "google") return false;
  const auto refresh_token = session::load_refresh_token(store);
  if (!refresh_token) return false;
  const auto tokens = refresh_access_token(*refresh_token, settings);
  if (!tokens.reply) return false;
  auto claims = id_token::verify_google_id_token(tokens.reply->id_token, settings);
  if (!claims) return false;
  const Revalidated revalidated{user_from_claims(*claims), tokens.reply->id_token};
  if (!session::persist_revalidated_session(store, era, *session, revalidated.user)) return false;
  log_line("Silent backend session refresh: identity revalidated, resolving canonical account");
  resolve_canonical_account_awaited(ctx, resolve_request(revalidated, era));
  // The answer depends on whether a valid backend token is in the store after resolution; a
  // renewed Google identity alone is not enough for true.
  return session::load_valid_backend_session_token(store).has_value();
}

}  // namespace auth::google
