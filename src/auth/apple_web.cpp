/*
 * Signs a user in with Apple through the backend's web flow. An attempt starts a loopback listener
 * under a fresh random state, opens the backend's start page in the browser sheet, waits for the
 * redirect, posts the hand-off code to the backend and stores the session it gets. The state goes
 * out in the start URL, comes back in the callback and is compared before the code is spent. The
 * public login function puts the started and ended events around the attempt.
 */
#include "auth/apple_web.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "auth/browser_wait.hpp"
#include "auth/crypto.hpp"
#include "auth/id_token.hpp"
#include "auth/session_store.hpp"
#include "base/http.hpp"

namespace auth::apple_web {

namespace {

// Shared by failures whose detail belongs in the log rather than on the screen.
constexpr const char* kFailed = "Apple sign-in failed. Please try again.";
constexpr const char* kStage = "Apple web login stage: ";

std::string flag(bool value) { return value ? "true" : "false"; }

AppleWebExchangeResponse read_response(base::json::Reader& in) {
  // The callback gets a key's position in this array, so keys, required and the switch must keep
  // one order. Position 5, for example, is providerUserId, is marked required and fills
  // provider_user_id. The names and the avatar are optional; the other four keys must be there.
  static constexpr std::array<std::string_view, 8> keys = {
      "email",     "firstName",      "lastName",     "displayName",
      "avatarUrl", "providerUserId", "sessionToken", "sessionTokenExpiresAt"};
  static constexpr std::array<bool, 8> required = {true,  false, false, false,
                                                   false, true,  true,  true};
  AppleWebExchangeResponse r;
  base::json::read_fields(in, "struct AppleWebExchangeResponse", keys, required,
                          [&](std::size_t i) {
                            switch (i) {
                              case 0:
                                r.email = in.text();
                                break;
                              case 1:
                                r.first_name = in.optional_text();
                                break;
                              case 2:
                                r.last_name = in.optional_text();
                                break;
                              case 3:
                                r.display_name = in.optional_text();
                                break;
                              case 4:
                                r.avatar_url = in.optional_text();
                                break;
                              case 5:
                                r.provider_user_id = in.text();
                                break;
                              case 6:
                                r.session_token = in.text();
                                break;
                              default:
                                r.session_token_expires_at = read_u64(in);
                                break;
                            }
                          });
  return r;
}

// The errors returned are texts for the user. Where a cause is known, as with a failed exchange,
// it goes to the log instead.
base::Result<AuthenticatedUser> attempt(app::CommandContext& ctx) {
  const auto& config = ctx.app.config();
  const std::string state = crypto::random_token();
  auto server = callback_server::LoopbackServer::start(state);
  if (!server) return server.error();
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string((*server)->port());
  const base::http::Options http = id_token::http_options(config.sign_in);
  const std::string exchange_url = config.backend_base_url + "/auth/apple/web/exchange";
  // Tested before the browser opens, with the same options the exchange uses later, so that a
  // backend address those options refuse fails here and not after the user has signed in.
  if (!base::http::url_allowed(config.backend_base_url + "/", http)) {
    return base::fail("Could not start Apple sign-in");
  }
  const std::string url = build_start_url(config.backend_base_url, redirect_uri, state);

  // From here on the listener is stopped on every return, because the destructor of wait does it.
  BrowserWait wait(ctx, *server);
  if (!wait.open_sheet(url)) return base::fail("Could not open the sign-in window.");
  const auto end = wait.await_redirect_or_sheet(config.sign_in.sign_in_time_limit);
  if (end.end == RedirectOrSheet::End::TimeLimit) {
    return base::fail("Apple sign-in timed out. Please try again.");
  }
  if (end.end == RedirectOrSheet::End::Sheet) {
    // A cancel is tested before the error message, so it gets its own text and is not logged as an
    // error.
    if (end.sheet.cancelled) return base::fail(std::string(kCancelledText));
    if (end.sheet.error_message) {
      log_line("Apple web sign-in session ended with an error: " + *end.sheet.error_message);
    }
    return base::fail(kFailed);
  }
  // The redirect's end can also carry an error: the listener may have closed without receiving any
  // values.
  if (!end.redirect) return base::fail(kFailed);
  const auto& callback = end.redirect.value();

  // Logs whether each value came, not the value, which keeps the hand-off code and the state out
  // of the log.
  log_line(std::string(kStage) + "callback received — has_code=" + flag(callback.code.has_value()) +
           " has_state=" + flag(callback.state.has_value()) +
           " has_error=" + flag(callback.error.has_value()));
  // Tested before the code, since a callback with an error may carry no code and would otherwise
  // be logged as one whose code is missing.
  if (callback.error) {
    if (*callback.error == "apple_web_not_configured") {
      return base::fail("Apple sign-in isn't available yet. Please use Google or Email for now.");
    }
    log_line("Apple web login: backend/Apple returned an error: " + *callback.error);
    return base::fail(kFailed);
  }
  if (!callback.code) {
    log_line(std::string(kStage) + "handoff code missing from callback");
    return base::fail(kFailed);
  }
  // Must come before the exchange: a callback whose state does not belong to this attempt must not
  // have its code redeemed.
  if (auto valid = validate_state(state, callback.state); !valid) {
    log_line(std::string(kStage) + "state validation failed");
    return valid.error();
  }

  auto reply = base::http::send({"POST",
                                 exchange_url,
                                 {{"Content-Type", "application/json"}},
                                 nlohmann::json{{"code", *callback.code}}.dump()},
                                http);
  if (!reply) {
    log_line(std::string(kStage) + "exchange request failed to reach backend (" +
             reply.error().message + ")");
    return base::fail("Could not complete Apple sign-in");
  }
  if (reply->status < 200 || reply->status > 299) {
    log_line(std::string(kStage) +
             "exchange rejected (status=" + base::http::status_text(reply->status) + ")");
    return base::fail(kFailed);
  }
  auto exchange = parse_exchange_response(reply->body);
  if (!exchange) {
    log_line(std::string(kStage) + "exchange response parse failed (" + exchange.error().message +
             ")");
    return base::fail(kFailed);
  }
  AuthenticatedUser user = map_response_to_user(*exchange);
  auto& store = ctx.app.secrets();
  auto saved = session::save_backend_session_token(
      store, {exchange->session_token, exchange->session_token_expires_at});
  // A failed save does not undo the sign-in: it is logged, and the user is still persisted and
  // returned.
  if (saved) {
    log_line(std::string(kStage) + "backend session token persisted");
  } else {
    log_line(std::string(kStage) + "backend session token persistence failed (" +
             saved.error().message + ")");
  }
  session::persist_new_session(store, user, std::nullopt);
  ctx.app.bring_main_window_forward();
  return user;
}

}  // namespace

base::Result<AppleWebExchangeResponse> parse_exchange_response(std::string_view text) {
  return base::json::read_document<AppleWebExchangeResponse>(text, read_response);
}

// The fields are filled by position, so this order must follow the declaration of
// AuthenticatedUser. Names and avatar stay empty when the backend left them out.
AuthenticatedUser map_response_to_user(const AppleWebExchangeResponse& r) {
  return AuthenticatedUser{"apple",      r.provider_user_id, r.email,        true,
                           r.first_name, r.last_name,        r.display_name, r.avatar_url};
}

// Both values must come from the same attempt: the URI leads the browser back to that attempt's
// listener, and the state is what the callback is later compared with.
std::string build_start_url(const std::string& backend_base_url, const std::string& redirect_uri,
                            const std::string& state) {
  return backend_base_url + "/auth/apple/web/start?" +
         base::http::form_body({{"desktop_redirect_uri", redirect_uri}, {"state", state}});
}

base::Result<AuthenticatedUser> apple_login_web(app::CommandContext& ctx) {
  emit_auth_started(ctx.app, "apple");
  // Kept in a variable so that the ended event reports the very result the caller gets, be it a
  // user or an error.
  auto outcome = attempt(ctx);
  emit_auth_ended(ctx.app, "apple", outcome);
  return outcome;
}

}  // namespace auth::apple_web
