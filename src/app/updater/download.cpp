/*
 * Fetches over libcurl with one easy handle per call: fetch_text gathers the reply in memory,
 * download_to_file streams it to disk. Both run the same sequence: check_address, make_transfer, a
 * write callback with its sink, then perform, which turns the curl code into a message. The sinks
 * live on the stack of the calling function and curl holds raw pointers to them, so they must
 * outlast perform. A callback that meets the size bound stops the transfer by returning 0 and
 * leaves the reason in `too_large`.
 */
#include "app/updater/download.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/http.hpp"

namespace app::updater {

namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;

// Only https, or plain http to 127.0.0.1 for the tests' stand-ins, as the one URL reading
// of every check sees it; redirects are followed to https only.
base::Result<void> check_address(const std::string& url, const TransferLimits& limits,
                                 const char* what) {
  base::http::Options allowed;
  allowed.allow_loopback_http = limits.loopback_http;
  if (base::http::url_allowed(url, allowed)) return {};
  return base::fail(std::string(what) + " failed: the address is not a secure (https) one.");
}

// For an address check_address accepted.
Curl make_transfer(const std::string& url, const TransferLimits& limits) {
  // The static runs curl's global set-up once per process, even with several threads arriving
  // together; a failure sticks, and later calls get a null handle too.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return nullptr;
  Curl curl(curl_easy_init());
  if (!curl) return nullptr;
  // The parse result is dereferenced directly, which is why check_address has to come first.
  const bool plain = base::http::parse_url(url)->scheme == "http";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_sec);
  // These two work as a pair: below one byte a second for the stall time ends the transfer. There
  // is no limit on the total time, so a slow download that keeps moving goes on.
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, limits.stall_timeout_sec);
  // A status of 400 or above fails the transfer instead of passing the server's error page to the
  // sink as content.
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  return curl;
}

// `too_large` is a reference because the callback sets it while curl_easy_perform runs. It is
// looked at before the curl code, which would tell only of a failed write.
base::Result<void> perform(CURL* curl, const char* what, const bool& too_large) {
  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) return {};
  if (too_large) {
    return base::fail(std::string(what) + " failed: it is larger than an update can be.");
  }
  if (code == CURLE_UNSUPPORTED_PROTOCOL) {
    return base::fail(std::string(what) + " failed: the address is not a secure (https) one.");
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    return base::fail(std::string(what) + " failed: the server answered " + std::to_string(status) +
                      ".");
  }
  return base::fail(std::string(what) + " failed: " + curl_easy_strerror(code) + ".");
}

struct TextSink {
  std::string text;
  std::uint64_t limit;
  bool too_large = false;
};

// The bound is tested before appending, so the text never grows past it; a reply of exactly
// `limit` bytes still passes.
size_t append_text(char* data, size_t size, size_t count, void* out) {
  auto& sink = *static_cast<TextSink*>(out);
  if (sink.text.size() + size * count > sink.limit) {
    sink.too_large = true;
    return 0;
  }
  sink.text.append(data, size * count);
  return size * count;
}

struct FileSink {
  // Borrowed pointers: download_to_file owns the file, the handle and the progress callbacks.
  std::FILE* file;
  CURL* curl;
  const DownloadProgress* progress;
  std::uint64_t limit;
  std::uint64_t written = 0;
  bool started = false;
  bool too_large = false;
};

size_t write_chunk(char* data, size_t size, size_t count, void* out) {
  auto& sink = *static_cast<FileSink*>(out);
  const size_t length = size * count;
  // The content length is known once the headers are in, and the first chunk is where this code
  // first learns of that. Curl gives -1 for an unknown length, which is passed on as nullopt.
  if (!sink.started) {
    sink.started = true;
    curl_off_t total = -1;
    curl_easy_getinfo(sink.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    // A server that announces more than the bound is not read at all.
    if (total > 0 && static_cast<std::uint64_t>(total) > sink.limit) {
      sink.too_large = true;
      return 0;
    }
    if (sink.progress->started) {
      sink.progress->started(total >= 0 ? std::optional<std::uint64_t>(total) : std::nullopt);
    }
  }
  // The announced length may be absent, so the bytes that really arrive are counted as well.
  if (sink.written + length > sink.limit) {
    sink.too_large = true;
    return 0;
  }
  sink.written += length;
  if (std::fwrite(data, 1, length, sink.file) != length) return 0;
  if (sink.progress->chunk) sink.progress->chunk(length);
  return length;
}

}  // namespace

base::Result<std::string> fetch_text(const std::string& url, const TransferLimits& limits) {
  if (auto allowed = check_address(url, limits, "The update check"); !allowed) {
    return allowed.error();
  }
  Curl curl = make_transfer(url, limits);
  if (!curl) return base::fail("The update check could not start.");
  TextSink body{{}, limits.max_manifest_bytes};
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_text);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  if (auto done = perform(curl.get(), "The update check", body.too_large); !done) {
    return done.error();
  }
  // A member of a local is not moved implicitly on return; without std::move the whole text would
  // be copied.
  return std::move(body.text);
}

base::Result<void> download_to_file(const std::string& url, const std::filesystem::path& file,
                                    const DownloadProgress& progress,
                                    const TransferLimits& limits) {
  if (auto allowed = check_address(url, limits, "The update download"); !allowed) return allowed;
  Curl curl = make_transfer(url, limits);
  if (!curl) return base::fail("The update download could not start.");
  // Opening with "wb" empties an existing file, so this waits until the address is accepted and
  // the handle exists.
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
  if (!out) return base::fail("The update could not be stored for installing.");
  FileSink sink{out.get(), curl.get(), &progress, limits.max_archive_bytes};
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_chunk);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  if (auto done = perform(curl.get(), "The update download", sink.too_large); !done) {
    return done.error();
  }
  // An empty body never reached write_chunk: report its start all the same.
  if (!sink.started && progress.started) progress.started(0);
  // fwrite may only have filled the stdio buffer, so a full disk can show first at this flush.
  if (std::fflush(out.get()) != 0)
    return base::fail("The update could not be stored for installing.");
  return {};
}

}  // namespace app::updater
