/*
 * Checks how a backend address is read and which settings follow from it. The first test feeds
 * texts to app::read_backend_url and expects either the address in its kept form or an error that
 * mentions https. The second hands two addresses in turn to app::use_backend_url and looks at the
 * fields it sets in app::Config.
 */
#include "app/backend_url.hpp"

#include <gtest/gtest.h>

namespace {

TEST(BackendUrl, AcceptsHttpsAnywhereAndPlainHttpOnlyToThisMachine) {
  struct Case {
    const char* text;
    const char* url;  // nullptr: refused
  };
  const Case cases[] = {
      {"https://api.example.test", "https://api.example.test"},
      {"https://api.example.test:8443/v1/", "https://api.example.test:8443/v1"},
      {"https://10.0.0.2", "https://10.0.0.2"},
      {"http://127.0.0.1:41517", "http://127.0.0.1:41517"},
      {"http://127.0.0.1:41517//", "http://127.0.0.1:41517"},
      {"http://127.0.0.1", "http://127.0.0.1"},
      {"http://api.example.test", nullptr},
      {"http://localhost:41517", nullptr},
      {"http://127.0.0.1.example.test", nullptr},
      {"http://127.0.0.10:80", nullptr},
      {"http://127.0.0.1@example.test", nullptr},
      {"https://user@api.example.test", nullptr},
      {"https://api.example.test?x=1", nullptr},
      {"https://api.example.test#x", nullptr},
      {"https://api.example.test/a b", nullptr},
      {"https://api.example.test:99999", nullptr},
      {"https://", nullptr},
      {"ftp://127.0.0.1", nullptr},
      {"api.example.test", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto url = app::read_backend_url(c.text);
    if (c.url == nullptr) {
      ASSERT_FALSE(url) << c.text;
      EXPECT_NE(url.error().message.find("https"), std::string::npos) << c.text;
    } else {
      ASSERT_TRUE(url) << c.text << ": " << url.error().message;
      EXPECT_EQ(*url, c.url);
    }
  }
}

TEST(BackendUrl, PointsEveryNativeCallAtTheAddressAndAllowsLoopbackHttpOnlyForIt) {
  app::Config config;
  app::use_backend_url(config, "https://api.example.test");
  EXPECT_EQ(config.backend_base_url, "https://api.example.test");
  EXPECT_EQ(config.updater.endpoint, "https://api.example.test/studio/update-manifest");
  EXPECT_FALSE(config.sign_in.allow_loopback_http);
  // Same config as above, so this call has to replace the first address and turn the flag on.
  app::use_backend_url(config, "http://127.0.0.1:41517");
  EXPECT_EQ(config.backend_base_url, "http://127.0.0.1:41517");
  EXPECT_TRUE(config.sign_in.allow_loopback_http);
}

}  // namespace
