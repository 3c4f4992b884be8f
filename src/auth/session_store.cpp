/*
 * Turns a sign-in into small JSON entries in the credential store and reads them back, with
 * separate entries for the session, the refresh token and the backend token. A load goes from
 * store to strict parse to value, and a failure on the way ends as an empty optional. A save
 * serializes first, then hands the text to write_entry, which shortens the store's error.
 * Background work and logout share a mutex and a counter: take current_era before the slow work
 * and pass it back when writing, so that a logout in between makes the write a no-op.
 */
#include "auth/session_store.hpp"

#include <array>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>

#include "auth/keychain_service.hpp"
#include "base/strict_json.hpp"

namespace auth::session {

namespace {

using ordered = nlohmann::ordered_json;

// An absent value becomes JSON null instead of a missing key, so the written entry has the same
// keys for each user.
ordered optional_json(const std::optional<std::string>& value) {
  return value ? ordered(*value) : ordered(nullptr);
}

PersistedSession read_session(base::json::Reader& in) {
  // The position in this list is the index the callback switches on, and `required` is read in
  // parallel: moving a key means moving its flag and its case too.
  static constexpr std::array<std::string_view, 10> keys = {
      "provider",          "provider_user_id", "email",
      "email_verified",    "first_name",       "last_name",
      "display_name",      "avatar_url",       "last_online_verified_at",
      "session_created_at"};
  // The four false flags are indexes 4 to 7, the name and avatar fields that are optional in the
  // user.
  static constexpr std::array<bool, 10> required = {true,  true,  true,  true, false,
                                                    false, false, false, true, true};
  PersistedSession s;
  base::json::read_fields(in, "struct PersistedSession", keys, required, [&](std::size_t i) {
    switch (i) {
      case 0:
        s.user.provider = in.text();
        break;
      case 1:
        s.user.provider_user_id = in.text();
        break;
      case 2:
        s.user.email = in.text();
        break;
      case 3:
        s.user.email_verified = in.boolean();
        break;
      case 4:
        s.user.first_name = in.optional_text();
        break;
      case 5:
        s.user.last_name = in.optional_text();
        break;
      case 6:
        s.user.display_name = in.optional_text();
        break;
      case 7:
        s.user.avatar_url = in.optional_text();
        break;
      case 8:
        s.last_online_verified_at = read_u64(in);
        break;
      // Index 9, session_created_at, the last key in the list.
      default:
        s.session_created_at = read_u64(in);
        break;
    }
  });
  return s;
}

BackendSessionToken read_backend_token(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 2> keys = {"token", "expires_at"};
  static constexpr std::array<bool, 2> required = {true, true};
  BackendSessionToken t;
  base::json::read_fields(in, "struct BackendSessionToken", keys, required, [&](std::size_t i) {
    if (i == 0) {
      t.token = in.text();
    } else {
      t.expires_at = read_u64(in);
    }
  });
  return t;
}

// The store's own text is dropped, except that an unreachable store says so: sessions
// cannot be kept on this machine.
base::Error write_failure(const base::Error& cause) {
  if (cause.message == app::kNoSecretService) {
    return base::fail(std::string("keychain write failed: ") + app::kNoSecretService);
  }
  return base::fail("keychain write failed");
}

base::Result<void> write_entry(app::SecretStore& store, std::string_view account,
                               std::string_view value) {
  auto written = store.write(keychain_service(), account, value);
  if (!written) return write_failure(written.error());
  return {};
}

std::optional<std::string> read_entry_quietly(app::SecretStore& store, std::string_view account) {
  auto value = store.read(keychain_service(), account);
  // Two layers: the outer result was checked above, and the inner optional is empty when there is
  // no entry. Callers see both cases as nothing stored.
  if (!value) return std::nullopt;
  return *value;
}

void remove_entry(app::SecretStore& store, std::string_view account) {
  (void)store.remove(keychain_service(), account);
}

}  // namespace

// The key names must stay equal to those in read_session, or entries written here no longer parse.
// The ordered JSON type keeps the order of these assignments.
std::string serialize_session(const PersistedSession& s) {
  ordered out;
  out["provider"] = s.user.provider;
  out["provider_user_id"] = s.user.provider_user_id;
  out["email"] = s.user.email;
  out["email_verified"] = s.user.email_verified;
  out["first_name"] = optional_json(s.user.first_name);
  out["last_name"] = optional_json(s.user.last_name);
  out["display_name"] = optional_json(s.user.display_name);
  out["avatar_url"] = optional_json(s.user.avatar_url);
  out["last_online_verified_at"] = s.last_online_verified_at;
  out["session_created_at"] = s.session_created_at;
  return out.dump();
}

base::Result<PersistedSession> parse_session(std::string_view text) {
  return base::json::read_document<PersistedSession>(text, read_session);
}

std::string serialize_backend_token(const BackendSessionToken& t) {
  ordered out;
  out["token"] = t.token;
  out["expires_at"] = t.expires_at;
  return out.dump();
}

base::Result<BackendSessionToken> parse_backend_token(std::string_view text) {
  return base::json::read_document<BackendSessionToken>(text, read_backend_token);
}

std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A negative count cast to unsigned would become a huge number and make every expiry look long
  // past.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// Unlike read_entry_quietly, this tells a failed read from a missing entry: the first is logged,
// the second is the normal signed-out state and stays silent.
std::optional<PersistedSession> load_session(app::SecretStore& store) {
  auto text = store.read(keychain_service(), kSessionAccount);
  if (!text) {
    log_line("Session restore: Keychain read failed unexpectedly (" + text.error().message +
             ") — treating as no session");
    return std::nullopt;
  }
  if (!text->has_value()) return std::nullopt;
  auto session = parse_session(**text);
  if (!session) {
    log_line("Session restore: persisted session was unparsable (" + session.error().message +
             ") — treating as no session");
    // The unparsable entry stays in the store; only the caller's view is that there is no session.
    return std::nullopt;
  }
  return std::move(session).value();
}

base::Result<void> save_session(app::SecretStore& store, const PersistedSession& session) {
  std::string text;
  // dump throws when a string is not valid UTF-8, which becomes an ordinary failure here, before
  // the store is touched.
  try {
    text = serialize_session(session);
  } catch (const nlohmann::json::exception&) {
    return base::fail("session serialization failed");
  }
  return write_entry(store, kSessionAccount, text);
}

void delete_session(app::SecretStore& store) { remove_entry(store, kSessionAccount); }

std::optional<std::string> load_refresh_token(app::SecretStore& store) {
  return read_entry_quietly(store, kRefreshTokenAccount);
}

void delete_refresh_token(app::SecretStore& store) { remove_entry(store, kRefreshTokenAccount); }

void persist_new_session(app::SecretStore& store, const AuthenticatedUser& user,
                         const std::optional<std::string>& refresh_token) {
  // Read once, so that both times of the new session are exactly equal.
  const auto now = now_seconds();
  const std::string& provider = user.provider;
  if (auto saved = save_session(store, PersistedSession{user, now, now})) {
    log_line(provider + " login stage: session persisted to Keychain");
  } else {
    log_line(provider + " login stage: session persistence failed (" + saved.error().message +
             ") — next launch will require interactive login");
  }
  // Reached even when the session could not be saved: the two writes are independent of each
  // other.
  if (!refresh_token) return;
  if (auto saved = write_entry(store, kRefreshTokenAccount, *refresh_token)) {
    log_line(provider + " login stage: refresh token persisted to Keychain");
  } else {
    log_line(provider + " login stage: refresh token persistence failed (" + saved.error().message +
             ")");
  }
}

namespace {

std::mutex era_mutex;
// Starts at 0 with each run of the program, so an era means something only within the process that
// took it and must not be stored.
Era era_now = 0;  // guarded by era_mutex

}  // namespace

Era current_era() {
  std::lock_guard lock(era_mutex);
  return era_now;
}

// Check and write share one lock, so a logout either came first and is noticed, or waits and then
// deletes what was written. Work begun in era 3 finds 4 after a logout and gets false. The mutex
// is not recursive: `write` must not call current_era, logout_session or this function again.
bool write_within_era(Era era, const std::function<void()>& write) {
  std::lock_guard lock(era_mutex);
  if (era != era_now) return false;
  write();
  return true;
}

bool persist_revalidated_session(app::SecretStore& store, Era era, const PersistedSession& previous,
                                 const AuthenticatedUser& user) {
  // Filled in by the lambda, so it says something about the save only when `current` is true.
  base::Result<void> saved;
  const bool current = write_within_era(era, [&] {
    saved = save_session(store, PersistedSession{user, now_seconds(), previous.session_created_at});
  });
  if (!current) {
    log_line("Google session stage: signed out meanwhile — revalidated session not stored");
    return false;
  }
  if (!saved) {
    log_line("Google session stage: revalidated session persistence failed (" +
             saved.error().message + ")");
  }
  // True says that no logout intervened, not that the save worked: a failed save is logged above
  // and still gives true.
  return true;
}

AuthenticatedUser into_authenticated_user(const PersistedSession& session) { return session.user; }

base::Result<void> save_backend_session_token(app::SecretStore& store,
                                              const BackendSessionToken& token) {
  std::string text;
  try {
    text = serialize_backend_token(token);
  } catch (const nlohmann::json::exception&) {
    return base::fail("session token serialization failed");
  }
  return write_entry(store, kBackendTokenAccount, text);
}

std::optional<std::string> load_valid_backend_session_token(app::SecretStore& store) {
  const auto text = read_entry_quietly(store, kBackendTokenAccount);
  if (!text) return std::nullopt;
  auto token = parse_backend_token(*text);
  // The expiry second itself is already too late: with expires_at 1000 the token is returned at
  // 999 and refused at 1000. An entry that does not parse counts as no token.
  if (!token || now_seconds() >= token->expires_at) return std::nullopt;
  return token->token;
}

// Replaces the whole entry, token and expiry together, so a new token is never paired with the old
// expiry.
base::Result<void> renew_backend_session_token(app::SecretStore& store, const std::string& token,
                                               std::uint64_t expires_at) {
  return save_backend_session_token(store, BackendSessionToken{token, expires_at});
}

base::Result<void> persist_email_session(app::SecretStore& store, const AuthenticatedUser& user,
                                         const std::optional<std::string>& token,
                                         const std::optional<std::uint64_t>& expires_at) {
  // Checked before anything is written, so a refused call leaves the store as it was.
  if (user.provider != "email") {
    return base::fail("persist_email_session is only for the email provider");
  }
  persist_new_session(store, user, std::nullopt);
  // A token is stored only together with its expiry, since the load decides by that time; with
  // either one absent this step is skipped. A failed save is logged and the call still succeeds.
  if (token && expires_at) {
    if (auto saved = save_backend_session_token(store, BackendSessionToken{*token, *expires_at})) {
      log_line("email login stage: backend session token persisted to Keychain");
    } else {
      log_line("email login stage: backend session token persistence failed (" +
               saved.error().message + ")");
    }
  }
  return {};
}

void logout_session(app::SecretStore& store) {
  std::lock_guard lock(era_mutex);
  // Raised under the same lock as the deletions, so work holding an older era cannot put an entry
  // back between or after them. log_line takes its own mutex inside this one and never asks for
  // the era lock, so the two cannot deadlock.
  ++era_now;
  delete_session(store);
  delete_refresh_token(store);
  remove_entry(store, kBackendTokenAccount);
  log_line(
      "Logout: secure session, refresh token, and backend session token deleted from Keychain");
}

}  // namespace auth::session
