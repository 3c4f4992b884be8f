/*
 * Sends an identity the program has already verified to the backend and stores the session token
 * that may come back. The spawning function moves the request into a worker task, which runs the
 * awaited version: build the body, post it, read the reply, save the token under the request's
 * era. The awaited version returns nothing; each way out writes one log line that tells how far it
 * came.
 */
#include "auth/account_resolution.hpp"

#include <array>
#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include "app/runtime.hpp"
#include "auth/id_token.hpp"
#include "auth/session_store.hpp"

namespace auth {

namespace {

struct ProviderResolveResponse {
  std::optional<std::string> session_token;
  std::optional<std::uint64_t> session_token_expires_at;
};

ProviderResolveResponse read_response(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 2> keys = {"sessionToken", "sessionTokenExpiresAt"};
  static constexpr std::array<bool, 2> required = {false, false};
  ProviderResolveResponse r;
  base::json::read_fields(in, "struct ProviderResolveResponse", keys, required, [&](std::size_t i) {
    if (i == 0) {
      r.session_token = in.optional_text();
    } else if (!in.take_null()) {
      // A null expiry leaves the field empty, the same as an absent key, so the caller has one
      // case to test.
      r.session_token_expires_at = read_u64(in);
    }
  });
  return r;
}

// Both branches name the JSON type because the conditional operator needs a common one.
nlohmann::json optional_json(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

std::string resolve_request_body(const ResolveRequest& r) {
  // nlohmann::json keeps its keys sorted.
  return nlohmann::json{
      {"avatarUrl", optional_json(r.avatar_url)}, {"displayName", optional_json(r.display_name)},
      {"firstName", optional_json(r.first_name)}, {"idToken", r.id_token},
      {"lastName", optional_json(r.last_name)},   {"provider", r.provider}}
      .dump();
}

void resolve_canonical_account_awaited(app::CommandContext& ctx, const ResolveRequest& request) {
  const std::string stage = request.provider + " login stage: canonical account ";
  const auto& config = ctx.app.config();
  auto reply = base::http::send({"POST",
                                 config.backend_base_url + "/auth/provider/resolve",
                                 {{"Content-Type", "application/json"}},
                                 resolve_request_body(request)},
                                id_token::http_options(config.sign_in));
  if (!reply) {
    log_line(stage + "resolution request failed (" + reply.error().message + ")");
    return;
  }
  if (reply->status < 200 || reply->status > 299) {
    log_line(stage + "resolution rejected (status=" + base::http::status_text(reply->status) + ")");
    return;
  }
  auto body = base::json::read_document<ProviderResolveResponse>(reply->body, read_response);
  if (!body) {
    log_line(stage + "resolved, but response parsing failed (" + body.error().message + ")");
    return;
  }
  // Saving needs both halves, so a token without its expiry counts as no token.
  if (!body->session_token || !body->session_token_expires_at) {
    log_line(stage + "resolved (no session token in response)");
    return;
  }
  base::Result<void> saved;
  const bool current = session::write_within_era(request.era, [&] {
    saved = session::save_backend_session_token(
        ctx.app.secrets(), {*body->session_token, *body->session_token_expires_at});
  });
  // Look at current before saved: when the era is over, saved still holds its default and tells
  // nothing about a write.
  if (!current) {
    log_line(stage + "resolved, but signed out meanwhile — backend session token not stored");
  } else if (saved) {
    log_line(stage + "resolved, backend session token persisted");
  } else {
    log_line(stage + "resolved, but backend session token persistence failed (" +
             saved.error().message + ")");
  }
}

void spawn_resolve_canonical_account(app::CommandContext& ctx, ResolveRequest request) {
  // The request is moved in, so the task owns its strings. ctx is held by reference and must
  // outlive the task.
  boost::asio::post(ctx.runtime.workers, [&ctx, request = std::move(request)] {
    resolve_canonical_account_awaited(ctx, request);
  });
}

}  // namespace auth
