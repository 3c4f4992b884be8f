/*
 * Checks a backend address by pattern, then writes it into the configuration; use_backend_url does
 * no checking of its own.
 */
#include "app/backend_url.hpp"

#include <regex>

namespace app {

base::Result<std::string> read_backend_url(std::string_view text) {
  std::string url(text);
  while (!url.empty() && url.back() == '/') url.pop_back();
  // Host and port, then an optional path; no user, query or fragment.
  static const std::regex https(
      R"(https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:\d{1,5})?(/[A-Za-z0-9._~%/-]*)?)");
  static const std::regex loopback(R"(http://127\.0\.0\.1(:\d{1,5})?(/[A-Za-z0-9._~%/-]*)?)");
  std::smatch match;
  const bool secure = std::regex_match(url, match, https);
  if (!secure && !std::regex_match(url, match, loopback)) {
    return base::fail("the backend address \"" + std::string(text) +
                      "\" is not an https address, or http://127.0.0.1 for a service on "
                      "this machine");
  }
  // The https pattern's group 1 is the rest of the host name, so its port is group 2; the loopback
  // pattern has no host group.
  const std::string port = match[secure ? 2 : 1].str();
  // substr(1) drops the colon, and at most five digits keep stoi in range: ":70000" parses and is
  // refused here.
  if (!port.empty() && std::stoi(port.substr(1)) > 65535) {
    return base::fail("the backend address \"" + std::string(text) + "\" has no valid port");
  }
  return url;
}

void use_backend_url(Config& config, const std::string& url) {
  config.backend_base_url = url;
  config.updater.endpoint = url + "/studio/update-manifest";
  // An https address leaves the flag as it was.
  if (url.rfind("http://", 0) == 0) config.sign_in.allow_loopback_http = true;
}

}  // namespace app
