#include "base/http.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/local_server.hpp"

namespace {

using base::http::Options;

TEST(Http, OnlyHttpsOrAllowedLoopbackHttp) {
  struct Case {
    const char* url;
    bool allowed;           // without the test setting
    bool allowed_in_tests;  // with allow_loopback_http
  };
  const Case cases[] = {
      {"https://storage.test/put?sig=1", true, true},
      {"https://", false, false},
      {"http://storage.test/put", false, false},
      {"http://127.0.0.1:8080/x", false, true},
      {"http://127.0.0.1/x", false, true},
      {"http://127.0.0.1.storage.test/x", false, false},
      {"http://127.0.0.1@storage.test/x", false, false},
      {"http://localhost:8080/x", false, false},
      {"file:///etc/passwd", false, false},
      {"ftp://storage.test/x", false, false},
      {"not a url", false, false},
      // The host is what curl reads, not what the text starts with.
      {"http://127.0.0.1:1@127.0.0.2:8080/x", false, false},
      {"http://127.0.0.1.evil/x", false, false},
      {"http://127.0.0.1:8080.evil/x", false, false},
      {"http://[::1]:8080/x", false, false},
      {"http://127.0.0.2:8080/x", false, false},
      {"http://127.0.0.1%2eevil.test/x", false, false},
      {"http://127.0.0.1\\@evil.test/x", false, false},
      // Escapes in the host are read as curl reads them, and the request goes there.
      {"http://127%2e0%2e0%2e1:8080/x", false, true},
      {"http://%31%32%37.0.0.1:8080/x", false, true},
      {"HTTP://127.0.0.1:8080/x", false, true},
      {"HTTPS://storage.test/x", true, true},
      {"http://127.0.0.1:8080/x?next=http://storage.test/", false, true},
      // User information is refused wherever it is, even towards an allowed host.
      {"https://user:secret@storage.test/x", false, false},
      {"https://storage.test@127.0.0.1/x", false, false},
      {"http://user@127.0.0.1:8080/x", false, false},
      {"http://:@127.0.0.1:8080/x", false, false},
      {"https://;auth=basic@storage.test/x", false, false},
  };
  Options tests;
  tests.allow_loopback_http = true;
  for (const auto& c : cases) {
    EXPECT_EQ(base::http::url_allowed(c.url, Options{}), c.allowed) << c.url;
    EXPECT_EQ(base::http::url_allowed(c.url, tests), c.allowed_in_tests) << c.url;
    if (c.allowed_in_tests) continue;
    // What the check refuses is never sent, whatever the host would answer.
    const auto sent = base::http::send({"PUT", c.url, {}, "clip"}, tests);
    ASSERT_FALSE(sent) << c.url;
    EXPECT_EQ(sent.error().message, "only https URLs are accepted") << c.url;
  }
}

TEST(Http, FormEncodingAndStatusTexts) {
  EXPECT_EQ(base::http::form_body({{"redirect_uri", "http://127.0.0.1:5"}, {"scope", "a b"}}),
            "redirect_uri=http%3A%2F%2F127.0.0.1%3A5&scope=a+b");
  EXPECT_EQ(base::http::form_encode("a-._*~+/é"), "a-._*%7E%2B%2F%C3%A9");
  EXPECT_EQ(base::http::status_text(403), "403 Forbidden");
  EXPECT_EQ(base::http::status_text(204), "204 No Content");
}

TEST(Http, AServerThatNeverAnswersEndsAtTheStallTimeOut) {
  testing_support::LocalServer server;
  server.routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    res.set_content("late", "text/plain");
  });
  Options options;
  options.allow_loopback_http = true;
  options.stall_timeout = std::chrono::seconds(1);
  const auto start = std::chrono::steady_clock::now();
  const auto reply = base::http::send({"GET", server.url("/slow"), {}, {}}, options);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(reply);
  EXPECT_LT(waited, std::chrono::seconds(3));
}

TEST(Http, RedirectsAreNotFollowed) {
  testing_support::LocalServer server;
  server.routes().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("https://elsewhere.test/");
  });
  Options options;
  options.allow_loopback_http = true;
  const auto reply = base::http::send({"GET", server.url("/moved"), {}, {}}, options);
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply->status, 302);
}

}  // namespace
