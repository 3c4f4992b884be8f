/*
 * Registers the sign-in and session commands in the bridge's table. Each is a small lambda that
 * passes its decoded arguments to the session, Google or Apple code and returns the result as the
 * reply. Commands that hand on just the secret store run as Sync; the logins, the restore and the
 * silent refresh run as Async. Argument descriptors follow the lambda in the order of its
 * parameters after the context.
 */
#include "auth/commands.hpp"

#include "app/sign_in_sheet_texts.hpp"
#include "auth/apple_web.hpp"
#include "auth/google_login.hpp"
#include "auth/session_restore.hpp"
#include "auth/session_store.hpp"

namespace auth {

namespace {

using app::CommandContext;
using app::Mode;
using app::ReplyValue;
namespace arg = app::arg;

base::Result<AuthenticatedUser> read_user(const nlohmann::json& value) {
  return base::json::read_argument<AuthenticatedUser>(value, read_authenticated_user);
}

base::Result<app::SignInSheetTexts> read_sheet_texts(const nlohmann::json& value) {
  return base::json::read_argument<app::SignInSheetTexts>(value, app::read_sign_in_sheet_texts);
}

// The page's texts for the sheet, kept for the one the shell shows next.
void keep_sheet_texts(std::optional<app::SignInSheetTexts> texts) {
  // When the page sends no texts, this call leaves whatever was kept before untouched.
  if (texts) app::set_sign_in_sheet_texts(std::move(*texts));
}

// Gives both browser logins the same reply: the user as JSON, or the login's own error passed on
// unchanged.
base::Result<ReplyValue> user_reply(const base::Result<AuthenticatedUser>& user) {
  if (!user) return user.error();
  return to_json(*user);
}

}  // namespace

// The command and argument names are what the page calls by, so a change to one must be made on
// both sides.
void register_commands(app::CommandTable& table) {
  table.add(app::make_command("get_backend_session_token", Mode::Sync,
                              [](CommandContext& ctx) -> base::Result<std::optional<std::string>> {
                                return session::load_valid_backend_session_token(ctx.app.secrets());
                              }));
  // The descriptors pair up by position: "token" fills token and "expiresAt" fills expires_at.
  // Swapping them would no longer match the lambda's types.
  table.add(app::make_command(
      "renew_backend_session_token", Mode::Sync,
      [](CommandContext& ctx, std::string token, std::uint64_t expires_at) {
        return session::renew_backend_session_token(ctx.app.secrets(), token, expires_at);
      },
      arg::text("token"), arg::uint("expiresAt")));
  table.add(app::make_command("logout_session", Mode::Sync,
                              [](CommandContext& ctx) -> base::Result<void> {
                                session::logout_session(ctx.app.secrets());
                                // An empty Result means success, so the page hears of no failure
                                // detail from a logout.
                                return {};
                              }));
  // Token and expiry are optional independently of each other. They are passed on as they came, so
  // a token without an expiry reaches the session code in that form.
  table.add(app::make_command(
      "persist_email_session", Mode::Sync,
      [](CommandContext& ctx, AuthenticatedUser user, std::optional<std::string> token,
         std::optional<std::uint64_t> expires_at) {
        return session::persist_email_session(ctx.app.secrets(), user, token, expires_at);
      },
      arg::record<AuthenticatedUser>("user", read_user),
      arg::optional(arg::text("backendSessionToken")),
      arg::optional(arg::uint("backendSessionTokenExpiresAt"))));
  table.add(app::make_command(
      "google_login", Mode::Async,
      [](CommandContext& ctx, std::optional<std::string> locale,
         std::optional<app::SignInSheetTexts> sheet) {
        // Must come before the login, which presents the sheet during the call and returns after
        // it has ended.
        keep_sheet_texts(std::move(sheet));
        return user_reply(google::google_login(ctx, locale));
      },
      arg::optional(arg::text("locale")),
      arg::optional(arg::record<app::SignInSheetTexts>("sheet", read_sheet_texts))));
  table.add(app::make_command("restore_session", Mode::Async,
                              [](CommandContext& ctx) -> base::Result<ReplyValue> {
                                const auto user = google::restore_session(ctx);
                                // Having no session to restore is an ordinary answer, sent as null
                                // and not as an error.
                                return user ? to_json(*user) : ReplyValue(nullptr);
                              }));
  table.add(app::make_command("attempt_silent_backend_session_refresh_command", Mode::Async,
                              [](CommandContext& ctx) -> base::Result<bool> {
                                // The era is read when the command runs, so the refresh is tied to
                                // the sign-in state of that moment and a later logout can be told
                                // apart.
                                return google::attempt_silent_backend_session_refresh(
                                    ctx, session::current_era());
                              }));
  table.add(app::make_command(
      "apple_login_web", Mode::Async,
      [](CommandContext& ctx, std::optional<app::SignInSheetTexts> sheet) {
        keep_sheet_texts(std::move(sheet));
        return user_reply(apple_web::apple_login_web(ctx));
      },
      arg::optional(arg::record<app::SignInSheetTexts>("sheet", read_sheet_texts))));
  // Registered although it can only fail here, so that a page which calls it gets a text that
  // points to the other Apple button.
  table.add(app::make_command("apple_login", Mode::Async,
                              [](CommandContext&) -> base::Result<ReplyValue> {
                                return base::fail(apple::kNativeUnavailable);
                              }));
}

}  // namespace auth
