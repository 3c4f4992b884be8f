#pragma once

// After the program has verified an identity itself, the backend finds or creates the
// user's account and may hand back a backend session token, which goes to the keychain.
// A side task: it never fails its caller, it only logs.

#include <optional>
#include <string>

#include "app/dispatcher.hpp"
#include "auth/session_store.hpp"

namespace auth {

struct ResolveRequest {
  std::string provider;  // "google" or "apple"
  std::string id_token;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> display_name;
  std::optional<std::string> avatar_url;
  // The token is stored only while no logout has come since this era.
  session::Era era = session::current_era();
};

// The request body: the six keys sorted, absent values as null.
std::string resolve_request_body(const ResolveRequest& request);

// Runs to its end in the caller's task.
void resolve_canonical_account_awaited(app::CommandContext& ctx, const ResolveRequest& request);
// Starts on the worker pool and returns at once; nobody waits for it.
void spawn_resolve_canonical_account(app::CommandContext& ctx, ResolveRequest request);

}  // namespace auth
