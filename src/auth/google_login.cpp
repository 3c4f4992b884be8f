/*
 * Runs one interactive Google sign-in from the "auth-started" event to the "auth-ended" event. An
 * attempt makes a fresh PKCE verifier and state, starts the loopback listener, opens the
 * authorization page and waits for a redirect, the end of the sheet or the time limit. The
 * returned code is then exchanged for tokens, and the ID token is verified before its claims
 * become the user. The verifier, state and redirect address live only in the attempt's local
 * variables, so the steps must share one call. Account resolution and storing the session come
 * last, after every check has passed.
 */
#include "auth/google_login.hpp"

#include "auth/account_resolution.hpp"
#include "auth/browser_wait.hpp"
#include "auth/crypto.hpp"
#include "auth/google_token.hpp"
#include "auth/id_token.hpp"
#include "auth/session_store.hpp"
#include "base/http.hpp"

namespace auth::google {

namespace {

constexpr const char* kFailed = "Google sign-in failed. Please try again.";

std::string flag(bool value) { return value ? "true" : "false"; }

// Each failure returns at once with a text for the user, while the details go to the log. Nothing
// is stored before the ID token has been verified, so a failed attempt leaves an earlier session
// as it was.
base::Result<AuthenticatedUser> attempt(app::CommandContext& ctx,
                                        const std::optional<std::string>& locale) {
  const auto& settings = ctx.app.config().sign_in;
  // A build without a client id cannot sign in with Google at all: say so, not "try again".
  if (settings.google_client_id.empty()) return base::fail(std::string(kNotSetUpText));
  // The verifier stays in this process until the token exchange; the browser sees only its hash.
  // Someone who catches the code on the way back therefore cannot redeem it.
  const std::string verifier = crypto::random_token();
  const std::string challenge = code_challenge_from_verifier(verifier);
  const std::string state = crypto::random_token();

  // The listener has to run before the URL is built, because its port is part of the redirect
  // address.
  auto server = callback_server::LoopbackServer::start(state);
  if (!server) return server.error();
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string((*server)->port());
  const std::string url = build_authorization_url(settings, redirect_uri, challenge, state, locale);

  BrowserWait wait(ctx, *server);
  if (!wait.open_sheet(url)) return base::fail("Could not open the sign-in window.");
  // The wait ends in one of three ways: the time limit, the end of the sheet, or a redirect. The
  // first two are dealt with here, so the code after them can rely on the redirect case.
  const auto end = wait.await_redirect_or_sheet(settings.sign_in_time_limit);
  if (end.end == RedirectOrSheet::End::TimeLimit) {
    return base::fail("Google sign-in timed out. Please try again.");
  }
  if (end.end == RedirectOrSheet::End::Sheet) {
    if (end.sheet.cancelled) return base::fail(std::string(kCancelledText));
    if (end.sheet.error_message) {
      log_line("Google sign-in session ended with an error: " + *end.sheet.error_message);
    }
    return base::fail(kFailed);
  }
  if (!end.redirect) return base::fail(kFailed);
  const auto& callback = end.redirect.value();

  // Only the presence of each value is logged; the code and state themselves stay out of the log.
  log_line("Google login stage: callback received — has_code=" + flag(callback.code.has_value()) +
           " has_state=" + flag(callback.state.has_value()) +
           " has_error=" + flag(callback.error.has_value()));
  // Checked before the code, since an OAuth error reply carries none. A refusal on Google's page
  // gets the same text as closing the sheet.
  if (callback.error) {
    if (*callback.error == "access_denied") return base::fail(std::string(kCancelledText));
    log_line("Google returned an OAuth error: " + *callback.error);
    return base::fail(kFailed);
  }
  if (!callback.code) {
    log_line("Google login stage: authorization code missing from callback");
    return base::fail(kFailed);
  }
  log_line("Google login stage: authorization code extracted");
  // The state ties the redirect to this attempt. It is compared before the code is spent, so a
  // redirect belonging to another request never reaches the token endpoint.
  if (auto valid = validate_state(state, callback.state); !valid) {
    log_line("Google login stage: state validation failed");
    return valid.error();
  }
  log_line("Google login stage: state validated");

  log_line("Google login stage: token exchange request started");
  // OAuth requires the same redirect address as in the authorization request, port included, and
  // the verifier whose hash was sent there as the challenge.
  const auto tokens = post_token_request({{"client_id", settings.google_client_id},
                                          {"client_secret", settings.google_client_secret},
                                          {"code", *callback.code},
                                          {"code_verifier", verifier},
                                          {"grant_type", "authorization_code"},
                                          {"redirect_uri", redirect_uri}},
                                         settings);
  if (!tokens.reply) return base::fail(tokens.error);
  auto claims = id_token::verify_google_id_token(tokens.reply->id_token, settings);
  if (!claims) return claims.error();

  AuthenticatedUser user = user_from_claims(*claims);
  log_line("Google login stage: user mapping — returning AuthenticatedUser to frontend");
  // Resolution gets the raw ID token along with the names and picture. Its outcome is not looked
  // at here, so it cannot turn this sign-in into a failure.
  spawn_resolve_canonical_account(ctx, {"google", tokens.reply->id_token, user.first_name,
                                        user.last_name, user.display_name, user.avatar_url});
  session::persist_new_session(ctx.app.secrets(), user, tokens.reply->refresh_token);
  if (!tokens.reply->refresh_token) {
    log_line(
        "Google login stage: no refresh_token in this response — expected unless this is the "
        "first authorization for this Google account (see build_authorization_url's doc "
        "comment)");
  }
  ctx.app.bring_main_window_forward();
  return user;
}

}  // namespace

// The S256 method of PKCE: the SHA-256 digest of the verifier's text, not of the bytes it encodes.
// The 32-byte digest becomes 43 characters.
std::string code_challenge_from_verifier(const std::string& verifier) {
  return crypto::base64url_encode(crypto::sha256(verifier));
}

// "access_type" "offline" asks for a refresh token; Google sends one only on the first
// authorization of this client by an account, so later sign-ins may come without one.
std::string build_authorization_url(const app::SignInSettings& settings,
                                    const std::string& redirect_uri, const std::string& challenge,
                                    const std::string& state,
                                    const std::optional<std::string>& locale) {
  // The challenge method must stay in step with code_challenge_from_verifier. "select_account"
  // makes Google show the account chooser even when the browser is already signed in.
  FormPairs pairs = {{"client_id", settings.google_client_id},
                     {"redirect_uri", redirect_uri},
                     {"response_type", "code"},
                     {"scope", "openid email profile"},
                     {"code_challenge", challenge},
                     {"code_challenge_method", "S256"},
                     {"state", state},
                     {"access_type", "offline"},
                     {"prompt", "select_account"}};
  // A missing or empty locale leaves "hl" out, so Google picks the page language itself.
  if (locale && !locale->empty()) pairs.emplace_back("hl", *locale);
  return settings.google_authorization_endpoint + "?" + base::http::form_body(pairs);
}

base::Result<AuthenticatedUser> google_login(app::CommandContext& ctx,
                                             const std::optional<std::string>& locale) {
  // The attempt sits in its own function so that each of its early returns still passes through
  // the closing event.
  emit_auth_started(ctx.app, "google");
  auto outcome = attempt(ctx, locale);
  emit_auth_ended(ctx.app, "google", outcome);
  return outcome;
}

}  // namespace auth::google
