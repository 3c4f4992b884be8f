#pragma once

// One HTTP request per call with a client of its own (libcurl), bounded by a connect
// time-out and a stall time-out, never by a total limit, so a large upload can take as
// long as it moves bytes.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace base::http {

struct Options {
  std::chrono::seconds connect_timeout{15};
  std::chrono::seconds stall_timeout{30};
  // Plain http to 127.0.0.1 besides https: only for local test stand-ins.
  bool allow_loopback_http = false;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct Response {
  long status = 0;
  std::string body;
};

// The response, or the client's failure text (no connection, TLS, time-out, a URL of a
// refused scheme). Redirects are not followed.
Result<Response> send(const Request& request, const Options& options);

// An absolute URL's scheme and host as curl reads it, the one reading every check
// shares; nothing for a URL curl refuses or one that carries user information (a
// "name@" before the host hides the host from a reader of the text).
struct UrlParts {
  std::string scheme;
  std::string host;
};
std::optional<UrlParts> parse_url(std::string_view url);

// Whether `url` may be requested at all: https, or http whose host is 127.0.0.1 when
// allowed.
bool url_allowed(std::string_view url, const Options& options);

// "403 Forbidden": the status with its standard reason phrase.
std::string status_text(long status);

// application/x-www-form-urlencoded: blanks as "+", everything but A-Z a-z 0-9 - . _ *
// percent-escaped.
std::string form_encode(std::string_view text);
std::string form_body(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace base::http
