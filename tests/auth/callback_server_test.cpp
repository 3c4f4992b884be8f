/*
 * Covers the loopback listener that receives the browser's redirect, and the wait that races this
 * listener against the sign-in sheet and a time limit. The first tests check how the redirect
 * query is decoded and which requests end the listener's wait. The later ones put listener and
 * sheet together and check which side ends the wait and what happens to the loser. The listener's
 * wait blocks, so tests that send requests run it on a second thread.
 */
#include "auth/callback_server.hpp"

#include <gtest/gtest.h>

#include <future>

#include "auth/browser_wait.hpp"
#include "auth/stand_ins.hpp"
#include "support/fake_app.hpp"

namespace {

using auth::callback_server::CallbackResult;
using auth::callback_server::LoopbackServer;
using auth::callback_server::read_query;
using testing_support::http_get;

TEST(LoopbackQuery, FormDecodingOfTheRedirectQuery) {
  struct Case {
    const char* target;
    std::optional<std::string> code, state, error;
  };
  // Spells out the decoding rules: the last of two equal names wins, so code=a&code=b gives b; %2B
  // is a plus while a bare + is a space; names are case-sensitive; an empty value is present, not
  // missing; and a byte that is not valid UTF-8, such as FF, becomes the replacement character
  // U+FFFD.
  const Case cases[] = {
      {"/?code=a&code=b", "b", {}, {}},
      {"/?state=a%2Bb", {}, "a+b", {}},
      {"/?state=a+b", {}, "a b", {}},
      {"/?Code=x&code=", "", {}, {}},
      {"/?error=access_denied&code=c&state=s", "c", "s", "access_denied"},
      {"/favicon.ico", {}, {}, {}},
      {"/?state=%FF", {}, "\xEF\xBF\xBD", {}},
  };
  for (const auto& c : cases) {
    const CallbackResult r = read_query(c.target);
    EXPECT_EQ(r.code, c.code) << c.target;
    EXPECT_EQ(r.state, c.state) << c.target;
    EXPECT_EQ(r.error, c.error) << c.target;
  }
}

TEST(LoopbackServer, TheRedirectPathWithItsValuesEndsTheWait) {
  auto server = LoopbackServer::start("st-1");
  ASSERT_TRUE(server);
  // The lambda copies the shared pointer, so the server stays alive for as long as the waiting
  // thread uses it.
  auto wait = std::async(std::launch::async, [s = *server] { return s->await_callback(); });
  const std::string base = "http://127.0.0.1:" + std::to_string((*server)->port());
  // Another path, or the root without any of the redirect's values: 404, the wait goes on.
  for (const char* target : {"/favicon.ico", "/other?state=st-1", "/", "/?x=1"}) {
    EXPECT_EQ(http_get(base + target).first, 404) << target;
  }
  // A timeout is the wanted outcome here: after four refused requests the wait must still be
  // pending.
  EXPECT_EQ(wait.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

  // This request has the right path, a code and the expected state, so it gets a page and releases
  // the waiting thread.
  EXPECT_EQ(http_get(base + "/?code=c1&state=st-1").first, 200);
  const auto result = wait.get();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->code, "c1");
  // One request is served; afterwards nothing listens on the port.
  EXPECT_EQ(http_get(base + "/?code=c2&state=st-1").first, 0);
}

// A request on the redirect path that carries a code is taken as the redirect even when its state
// is wrong or absent. It uses up the listener instead of leaving the user waiting.
TEST(LoopbackServer, AWrongOrMissingStateEndsTheWaitWithTheErrorPage) {
  for (const char* target : {"/?code=c&state=st-2", "/?code=c"}) {
    auto server = LoopbackServer::start("st-1");
    ASSERT_TRUE(server);
    auto wait = std::async(std::launch::async, [s = *server] { return s->await_callback(); });
    httplib::Client client("127.0.0.1", (*server)->port());
    const auto page = client.Get(target);
    ASSERT_TRUE(page) << target;
    // The refusal is told by the page's text, not by its status, so checking the status alone
    // would not tell it from a success.
    EXPECT_EQ(page->status, 200) << target;
    EXPECT_NE(page->body.find("Sign-in did not complete."), std::string::npos) << target;
    const auto result = wait.get();
    ASSERT_TRUE(result) << target;
    // The code is handed back despite the bad state, so a result from the wait does not prove that
    // the state matched.
    EXPECT_EQ(result->code, "c") << target;
  }
}

TEST(LoopbackServer, AnErrorRedirectGetsTheErrorPage) {
  auto server = LoopbackServer::start("s");
  ASSERT_TRUE(server);
  auto wait = std::async(std::launch::async, [s = *server] { return s->await_callback(); });
  httplib::Client client("127.0.0.1", (*server)->port());
  const auto page = client.Get("/?error=access_denied&state=s");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("Sign-in did not complete."), std::string::npos);
  // Checked as well as the error text, so a page holding both messages would fail.
  EXPECT_EQ(page->body.find("Signed in successfully."), std::string::npos);
  EXPECT_EQ(wait.get()->error, "access_denied");
}

TEST(LoopbackServer, StopEndsAWaitWithTheListenerFailure) {
  auto server = LoopbackServer::start("s");
  ASSERT_TRUE(server);
  (*server)->stop();
  // Stopping comes before waiting here, so the wait must notice an already stopped listener and
  // return an error instead of blocking.
  const auto result = (*server)->await_callback();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Local sign-in listener failed");
}

// ---- the race between redirect, sheet and time limit --------------------------------

struct Race {
  testing_support::TestShell shell;
  // Must stay above redirect, whose initializer reads the port from this server; members are
  // initialized in the order they are declared.
  std::shared_ptr<LoopbackServer> server = *LoopbackServer::start("s");
  std::string redirect = "http://127.0.0.1:" + std::to_string(server->port());
};

TEST(BrowserWait, RedirectWinsAndClosesTheSheet) {
  Race race;
  race.shell.app.sheet.on_present = [&](std::string, std::uint64_t) {
    // The redirect is sent from within the sheet's presentation, so the browser's answer may
    // arrive before the test starts to wait for it. It must not be lost.
    http_get(race.redirect + "/?code=c&state=s");
  };
  auth::BrowserWait wait(race.shell.ctx, race.server);
  ASSERT_TRUE(wait.open_sheet("https://page.test/"));
  const auto end = wait.await_redirect_or_sheet(std::chrono::seconds(10));
  EXPECT_EQ(end.end, auth::RedirectOrSheet::End::Redirect);
  EXPECT_EQ(end.redirect->code, "c");
  // The list must hold exactly one entry, the handle of the only sheet opened, so the sheet is
  // closed once and not repeatedly.
  EXPECT_EQ(race.shell.app.sheet.cancelled(), std::vector<std::uint64_t>{1});
}

TEST(BrowserWait, CancelledSheetEndsTheWait) {
  Race race;
  race.shell.app.sheet.on_present = [&](std::string, std::uint64_t handle) {
    // Reports a sheet closed by the user, with no error text. No redirect is sent, so the sheet is
    // the only side that can end the wait.
    race.shell.app.sheet.finish(handle, {std::nullopt, std::nullopt, false, true});
  };
  auth::BrowserWait wait(race.shell.ctx, race.server);
  ASSERT_TRUE(wait.open_sheet("https://page.test/"));
  const auto end = wait.await_redirect_or_sheet(std::chrono::seconds(10));
  EXPECT_EQ(end.end, auth::RedirectOrSheet::End::Sheet);
  EXPECT_TRUE(end.sheet.cancelled);
  // The losing listener is closed.
  EXPECT_EQ(http_get(race.redirect + "/?code=c&state=s").first, 0);
}

TEST(BrowserWait, TimeLimitLeavesTheSheetOpen) {
  Race race;
  // No presentation handler is set, so neither a redirect nor a sheet result arrives and only the
  // limit can end the wait.
  auth::BrowserWait wait(race.shell.ctx, race.server);
  ASSERT_TRUE(wait.open_sheet("https://page.test/"));
  const auto end = wait.await_redirect_or_sheet(std::chrono::seconds(1));
  EXPECT_EQ(end.end, auth::RedirectOrSheet::End::TimeLimit);
  // Unlike a redirect, running out of time does not close the sheet.
  EXPECT_TRUE(race.shell.app.sheet.cancelled().empty());
}

}  // namespace
