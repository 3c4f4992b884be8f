/*
 * Posts a form to Google's token endpoint and sorts the answer into tokens, a refused grant or
 * some other failure. The code exchange and the refresh grant share one request path and differ
 * only in their form fields. The caller learns from the outcome whether the grant itself was
 * turned down, which decides if a stored session may be kept. The ID token is returned unverified,
 * and its claims are mapped to a user in a separate step.
 */
#include "auth/google_token.hpp"

#include <array>

namespace auth::google {

namespace {

constexpr const char* kUnreachable = "Could not reach Google to complete sign-in";
constexpr const char* kRefused = "Could not complete Google sign-in";

TokenResponse read_token_response(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 2> keys = {"id_token", "refresh_token"};
  // Only "id_token" is required. A reply without "refresh_token" is normal and leaves the field
  // empty.
  static constexpr std::array<bool, 2> required = {true, false};
  TokenResponse r;
  base::json::read_fields(in, "struct TokenResponse", keys, required, [&](std::size_t i) {
    if (i == 0) {
      r.id_token = in.text();
    } else {
      r.refresh_token = in.optional_text();
    }
  });
  return r;
}

// Both fields are optional, so an error reply that lacks one can still be logged.
struct TokenErrorBody {
  std::optional<std::string> error;
  std::optional<std::string> description;
};

TokenErrorBody read_error_body(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 2> keys = {"error", "error_description"};
  static constexpr std::array<bool, 2> required = {false, false};
  TokenErrorBody b;
  base::json::read_fields(in, "struct TokenErrorBody", keys, required, [&](std::size_t i) {
    (i == 0 ? b.error : b.description) = in.optional_text();
  });
  return b;
}

}  // namespace

TokenOutcome post_token_request(const FormPairs& pairs, const app::SignInSettings& settings) {
  auto reply = base::http::send({"POST",
                                 settings.google_token_endpoint,
                                 {{"Content-Type", "application/x-www-form-urlencoded"}},
                                 base::http::form_body(pairs)},
                                id_token::http_options(settings));
  if (!reply) {
    log_line("Google token stage: request failed to reach Google (" + reply.error().message + ")");
    return {std::nullopt, kUnreachable, false};
  }
  log_line("Google token stage: HTTP status=" + base::http::status_text(reply->status));
  if (reply->status < 200 || reply->status > 299) {
    // The error body serves only the log. If it is not readable JSON, the error is logged as
    // "unknown" and the outcome still follows from the status.
    auto body = base::json::read_document<TokenErrorBody>(reply->body, read_error_body);
    const std::string error = body && body->error ? *body->error : "unknown";
    const std::string description = body && body->description ? *body->description : "";
    log_line("Google token stage: rejected — error=" + error + " description=" + description);
    // A status of 400 or 401 marks the grant as refused, and session restore then deletes the
    // stored session. A 429 or 503 leaves the flag false, so the session survives a passing fault.
    return {std::nullopt, kRefused, reply->status == 400 || reply->status == 401};
  }
  auto body = base::json::read_document<TokenResponse>(reply->body, read_token_response);
  // A success status with an unreadable body says nothing about the grant, so it is not a
  // definitive rejection.
  if (!body) {
    log_line("Google token stage: response parse failed (" + body.error().message + ")");
    return {std::nullopt, kRefused, false};
  }
  log_line(std::string("Google token stage: succeeded, id_token present, refresh_token present=") +
           (body->refresh_token ? "true" : "false"));
  return {std::move(body).value(), {}, false};
}

// Goes through the same reply reader as the code exchange, so a refresh reply must also carry an
// ID token to count as a success.
TokenOutcome refresh_access_token(const std::string& refresh_token,
                                  const app::SignInSettings& settings) {
  log_line("Google session stage: refresh token exchange started");
  return post_token_request({{"client_id", settings.google_client_id},
                             {"client_secret", settings.google_client_secret},
                             {"refresh_token", refresh_token},
                             {"grant_type", "refresh_token"}},
                            settings);
}

// The fields are filled by position, so their order must match the declaration of
// AuthenticatedUser. The claims must already be verified, as nothing is checked here.
AuthenticatedUser user_from_claims(const id_token::GoogleIdTokenClaims& c) {
  return AuthenticatedUser{"google",     c.sub,         c.email, c.email_verified,
                           c.given_name, c.family_name, c.name,  c.picture};
}

}  // namespace auth::google
