/*
 * Converts the signed-in user to and from the web UI's JSON and announces the start and end of a
 * sign-in as events. It also holds helpers the other sign-in code leans on: the state check, the
 * unsigned integer reader and the log line. The only state kept between calls is the mutex that
 * guards the log.
 */
#include "auth/user.hpp"

#include <array>
#include <iostream>
#include <mutex>

namespace auth {

namespace {

nlohmann::ordered_json optional_json(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json(const AuthenticatedUser& user) {
  nlohmann::ordered_json out;
  out["provider"] = user.provider;
  out["providerUserId"] = user.provider_user_id;
  out["email"] = user.email;
  out["emailVerified"] = user.email_verified;
  out["firstName"] = optional_json(user.first_name);
  out["lastName"] = optional_json(user.last_name);
  out["displayName"] = optional_json(user.display_name);
  out["avatarUrl"] = optional_json(user.avatar_url);
  return out;
}

AuthenticatedUser read_authenticated_user(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 8> keys = {
      "provider",  "providerUserId", "email",       "emailVerified",
      "firstName", "lastName",       "displayName", "avatarUrl"};
  // Only four flags are given; the other four elements are value-initialized to false, which makes
  // the name and avatar keys optional.
  static constexpr std::array<bool, 8> required = {true, true, true, true};
  AuthenticatedUser user;
  base::json::read_fields(in, "struct AuthenticatedUser", keys, required, [&](std::size_t i) {
    switch (i) {
      case 0:
        user.provider = in.text();
        break;
      case 1:
        user.provider_user_id = in.text();
        break;
      case 2:
        user.email = in.text();
        break;
      case 3:
        user.email_verified = in.boolean();
        break;
      case 4:
        user.first_name = in.optional_text();
        break;
      case 5:
        user.last_name = in.optional_text();
        break;
      case 6:
        user.display_name = in.optional_text();
        break;
      default:
        user.avatar_url = in.optional_text();
        break;
    }
  });
  return user;
}

std::string_view result_word(const base::Result<AuthenticatedUser>& outcome) {
  if (outcome) return "success";
  // A cancellation is recognized by its exact text, so a sign-in path must fail with
  // kCancelledText unchanged or the UI is told "error".
  return outcome.error().message == kCancelledText ? "cancelled" : "error";
}

void emit_auth_started(app::AppHandle& app, std::string_view provider) {
  app.emit("auth-started", nlohmann::ordered_json{{"provider", provider}});
}

void emit_auth_ended(app::AppHandle& app, std::string_view provider,
                     const base::Result<AuthenticatedUser>& outcome) {
  // The two keys are in the payload's order already when sorted.
  app.emit("auth-ended",
           nlohmann::ordered_json{{"provider", provider}, {"result", result_word(outcome)}});
}

base::Result<void> validate_state(std::string_view expected,
                                  const std::optional<std::string>& returned) {
  // A redirect without a state is refused just like one with a different state, and the message
  // does not say which it was.
  if (!returned || *returned != expected) {
    return base::fail("Sign-in could not be verified. Please try again.");
  }
  return {};
}

std::uint64_t read_u64(base::json::Reader& in) {
  // Taken before the number is read, so the error points at its first character and not past its
  // end.
  const std::size_t start = in.pos();
  // The value passes through a signed 64-bit integer, so the largest one accepted is 2^63 - 1,
  // although the result type could hold more.
  const std::int64_t value = in.integer();
  if (value < 0) {
    in.fail_at(start, "invalid value: integer `" + std::to_string(value) + "`, expected u64");
  }
  return static_cast<std::uint64_t>(value);
}

void log_line(std::string_view line) {
  // One mutex for all callers, so lines logged from several threads at once do not mix.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cerr << "[Quorvane auth] " << line << '\n' << std::flush;
}

}  // namespace auth
