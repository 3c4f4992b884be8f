#pragma once

// Local stand-ins of Google's OAuth service and of the backend, and the browser step a
// test performs by following the sign-in page.

#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/config.hpp"
#include "auth/session_store.hpp"
#include "auth/test_tokens.hpp"
#include "support/local_server.hpp"

namespace testing_support {

inline constexpr const char* kClientId = "test-client.apps.example";
inline constexpr const char* kIssuer = "https://accounts.test";

// Splits "http://127.0.0.1:PORT/path?query" into the client origin and the target.
inline std::pair<std::string, std::string> split_url(const std::string& url) {
  const auto slash = url.find('/', url.find("://") + 3);
  if (slash == std::string::npos) return {url, "/"};
  return {url.substr(0, slash), url.substr(slash)};
}

// GET without following redirects: the status and the Location header.
inline std::pair<int, std::string> http_get(const std::string& url) {
  auto [origin, target] = split_url(url);
  httplib::Client client(origin);
  client.set_follow_location(false);
  auto result = client.Get(target);
  if (!result) return {0, ""};
  return {result->status, result->get_header_value("Location")};
}

// What the user's browser does: opens the page, follows its one redirect to the loopback
// listener and returns that answer's status.
inline int follow_in_browser(const std::string& url) {
  const auto [status, location] = http_get(url);
  if (status != 302) return status;
  return http_get(location).first;
}

inline std::string query_value(const std::string& url, const std::string& name) {
  const auto start = url.find(name + "=");
  if (start == std::string::npos) return "";
  const auto end = url.find('&', start);
  return httplib::detail::decode_url(
      url.substr(start + name.size() + 1,
                 end == std::string::npos ? std::string::npos : end - start - name.size() - 1),
      true);
}

// The state pair a stand-in's redirect carries: the request's own, another, or none ("").
inline std::string state_pair(const std::optional<std::string>& instead, const std::string& own) {
  const std::string state = instead.value_or(own);
  return state.empty() ? "" : "&state=" + httplib::detail::encode_query_param(state);
}

struct GoogleStandIn {
  LocalServer server;
  TestKey key{"key-1"};
  std::mutex mutex;
  nlohmann::json claims;
  nlohmann::json extra_keys = nlohmann::json::array();
  int token_status = 200;
  std::string token_body;  // empty: a reply with an ID token of `claims`
  bool send_refresh_token = true;
  std::string redirect_query;                 // before the request's state; empty: a code
  std::optional<std::string> redirect_state;  // sent instead of the request's; "": none
  std::function<void()> before_token;         // runs as a token request arrives, before its answer

  GoogleStandIn() {
    const auto now = static_cast<std::int64_t>(auth::session::now_seconds());
    claims = {{"iss", kIssuer},
              {"aud", kClientId},
              {"sub", "google-user-1"},
              {"email", "c@x.test"},
              {"email_verified", true},
              {"given_name", "Ada"},
              {"family_name", "Coach"},
              {"name", "Ada Coach"},
              {"picture", "https://p.test/a"},
              {"exp", now + 3600},
              {"iat", now}};
    auto& routes = server.routes();
    routes.Get("/o/oauth2/v2/auth", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const std::string query = (redirect_query.empty() ? "code=auth-code-1" : redirect_query) +
                                state_pair(redirect_state, req.get_param_value("state"));
      res.status = 302;
      res.set_header("Location", req.get_param_value("redirect_uri") + "/?" + query);
    });
    routes.Post("/token", [this](const httplib::Request&, httplib::Response& res) {
      if (before_token) before_token();
      std::lock_guard lock(mutex);
      res.status = token_status;
      if (!token_body.empty()) {
        res.set_content(token_body, "application/json");
        return;
      }
      nlohmann::json reply = {{"access_token", "access-1"}, {"id_token", id_token()}};
      if (send_refresh_token) reply["refresh_token"] = "refresh-1";
      res.set_content(reply.dump(), "application/json");
    });
    routes.Get("/oauth2/v3/certs", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      nlohmann::json keys = extra_keys;
      keys.push_back(key.jwk());
      res.set_content(nlohmann::json{{"keys", keys}}.dump(), "application/json");
    });
  }

  // An ID token of the current claims, signed by the published key.
  std::string id_token() const { return key.sign(key.header(), claims); }

  void configure(app::Config& config) {
    auto& s = config.sign_in;
    s.google_client_id = kClientId;
    s.google_client_secret = "test-secret";
    s.google_authorization_endpoint = server.url("/o/oauth2/v2/auth");
    s.google_token_endpoint = server.url("/token");
    s.google_jwks_url = server.url("/oauth2/v3/certs");
    s.google_issuers = {kIssuer, "accounts.test"};
    s.allow_loopback_http = true;
    s.connect_timeout = std::chrono::seconds(2);
    s.stall_timeout = std::chrono::seconds(2);
  }
};

struct BackendStandIn {
  LocalServer server;
  std::mutex mutex;
  int resolve_status = 200;
  std::string resolve_body = R"({"sessionToken":"backend-1","sessionTokenExpiresAt":4102444800})";
  int exchange_status = 200;
  std::string exchange_body =
      R"({"email":"a@x.test","firstName":"Ann","lastName":null,"providerUserId":"apple-1",)"
      R"("sessionToken":"backend-apple","sessionTokenExpiresAt":4102444800})";
  std::string start_query;                    // before the request's state; empty: a hand-off code
  std::optional<std::string> redirect_state;  // sent instead of the request's; "": none
  std::function<void()> before_resolve;       // runs as a resolution arrives, before its answer

  BackendStandIn() {
    auto& routes = server.routes();
    routes.Post("/auth/provider/resolve", [this](const httplib::Request&, httplib::Response& res) {
      if (before_resolve) before_resolve();
      std::lock_guard lock(mutex);
      res.status = resolve_status;
      res.set_content(resolve_body, "application/json");
    });
    routes.Get(
        "/auth/apple/web/start", [this](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard lock(mutex);
          const std::string query = (start_query.empty() ? "code=handoff-1" : start_query) +
                                    state_pair(redirect_state, req.get_param_value("state"));
          res.status = 302;
          res.set_header("Location", req.get_param_value("desktop_redirect_uri") + "/?" + query);
        });
    routes.Post("/auth/apple/web/exchange",
                [this](const httplib::Request&, httplib::Response& res) {
                  std::lock_guard lock(mutex);
                  res.status = exchange_status;
                  res.set_content(exchange_body, "application/json");
                });
  }

  void configure(app::Config& config) {
    config.backend_base_url = server.url();
    config.sign_in.allow_loopback_http = true;
  }
};

// Waits up to 10 s for `done`, for work the flows leave running behind them.
inline bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

}  // namespace testing_support
