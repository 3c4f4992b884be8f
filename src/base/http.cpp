/*
 * Sends single HTTP requests through libcurl and builds form bodies and status texts. The send
 * path reads the URL once into a curl handle, checks scheme and host on that handle and gives the
 * same handle to the transfer, so check and connection cannot disagree. The public URL tests use
 * the same reading and the same rule without sending. A failed transfer comes back as text, while
 * a completed one is a response whatever its status, 404 included.
 */
#include "base/http.hpp"

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

namespace base::http {

namespace {

void init_curl_once() {
  // Concurrent first senders wait here until the one initialisation has finished.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  // libcurl takes a count other than the one it passed as a write error and aborts the transfer.
  return size * count;
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

Url read_url(std::string_view text) {
  Url url(curl_url());
  // With no flags set, curl refuses text without a scheme instead of guessing one. The string copy
  // supplies the terminating zero that a view need not have.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  // A part the URL lacks is an error code to curl, so absence and failure both end as nullopt.
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  const std::unique_ptr<char, TextDeleter> text(raw);
  return std::string(text.get());
}

std::optional<UrlParts> parts_of(CURLU* url) {
  for (const auto part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
    if (url_part(url, part)) return std::nullopt;
  }
  auto scheme = url_part(url, CURLUPART_SCHEME);
  auto host = url_part(url, CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  return UrlParts{std::move(*scheme), std::move(*host)};
}

bool parts_allowed(const std::optional<UrlParts>& parts, const Options& options) {
  if (!parts) return false;
  if (parts->scheme == "https") return true;
  // The host is compared as text, so "localhost" over http is refused even with the option set.
  return options.allow_loopback_http && parts->scheme == "http" && parts->host == "127.0.0.1";
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view url) {
  auto parsed = read_url(url);
  if (!parsed) return std::nullopt;
  return parts_of(parsed.get());
}

bool url_allowed(std::string_view url, const Options& options) {
  return parts_allowed(parse_url(url), options);
}

Result<Response> send(const Request& request, const Options& options) {
  init_curl_once();
  // The request goes to the URL as it was read for the check, never read a second time.
  const Url url = read_url(request.url);
  if (!url || !parts_allowed(parts_of(url.get()), options)) {
    return fail("only https URLs are accepted");
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("the HTTP client could not be created");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  auto add_header = [&](const std::string& line) {
    // Appending returns the head of the same list, so the old pointer must be released first;
    // otherwise reset would free the list it is about to hold.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  };
  for (const auto& [name, value] : request.headers) add_header(name + ": " + value);
  // No 100-continue round trip before a large body.
  add_header("Expect:");

  Response response;
  // Starts zeroed so that an empty text after a failure shows that curl wrote no message of its
  // own.
  std::array<char, CURL_ERROR_SIZE> error{};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_CURLU, url.get());
  // This list knows no hosts: with the option set it lets http through to any of them, and
  // parts_allowed is what limits http to loopback.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, options.allow_loopback_http ? "http,https" : "https");
  // A followed redirect would reach a URL that parts_allowed has not seen.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
  // Together with the next limit: less than 1 byte per second for stall_timeout, 30 seconds by
  // default, ends the transfer.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout.count()));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error.data());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
  // A GET leaves request.body unsent.
  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // Setting the fields turns the transfer into a POST, whose method word the custom request
    // replaces, so a PUT or DELETE sends its body too. curl keeps only the pointer, so the body
    // must stay unchanged until the transfer ends; the explicit size lets it contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    return fail(error[0] != '\0' ? std::string(error.data()) : curl_easy_strerror(code));
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

std::string status_text(long status) {
  static const std::pair<long, const char*> phrases[] = {
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {204, "No Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {415, "Unsupported Media Type"},
      {422, "Unprocessable Entity"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  for (const auto& [code, phrase] : phrases) {
    if (code == status) return std::to_string(status) + " " + phrase;
  }
  // An unlisted code keeps its number: 418 gives "418 <unknown status code>".
  return std::to_string(status) + " <unknown status code>";
}

std::string form_encode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps both table indexes within 0 to 15: byte 0xC3 gives 12 and 3, hence
  // "%C3", where a signed char would shift to a negative index.
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '*') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string form_body(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string body;
  for (const auto& [name, value] : pairs) {
    // Each pair adds at least "=", so the body is empty only before the first one; an empty pair
    // followed by a and b gives "=&a=b".
    if (!body.empty()) body += '&';
    body += form_encode(name) + "=" + form_encode(value);
  }
  return body;
}

}  // namespace base::http
