#include "app/updater/download.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace app::updater {

namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;

Curl make_transfer(const std::string& url, const TransferLimits& limits) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return nullptr;
  Curl curl(curl_easy_init());
  if (!curl) return nullptr;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_sec);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, limits.stall_timeout_sec);
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  return curl;
}

base::Result<void> perform(CURL* curl, const char* what) {
  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) return {};
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    return base::fail(std::string(what) + " failed: the server answered " + std::to_string(status) +
                      ".");
  }
  return base::fail(std::string(what) + " failed: " + curl_easy_strerror(code) + ".");
}

size_t append_text(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

struct FileSink {
  std::FILE* file;
  CURL* curl;
  const DownloadProgress* progress;
  bool started = false;
};

size_t write_chunk(char* data, size_t size, size_t count, void* out) {
  auto& sink = *static_cast<FileSink*>(out);
  const size_t length = size * count;
  if (!sink.started) {
    sink.started = true;
    curl_off_t total = -1;
    curl_easy_getinfo(sink.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    if (sink.progress->started) {
      sink.progress->started(total >= 0 ? std::optional<std::uint64_t>(total) : std::nullopt);
    }
  }
  if (std::fwrite(data, 1, length, sink.file) != length) return 0;
  if (sink.progress->chunk) sink.progress->chunk(length);
  return length;
}

}  // namespace

base::Result<std::string> fetch_text(const std::string& url, const TransferLimits& limits) {
  Curl curl = make_transfer(url, limits);
  if (!curl) return base::fail("The update check could not start.");
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_text);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  if (auto done = perform(curl.get(), "The update check"); !done) return done.error();
  return body;
}

base::Result<void> download_to_file(const std::string& url, const std::filesystem::path& file,
                                    const DownloadProgress& progress,
                                    const TransferLimits& limits) {
  Curl curl = make_transfer(url, limits);
  if (!curl) return base::fail("The update download could not start.");
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
  if (!out) return base::fail("The update could not be stored for installing.");
  FileSink sink{out.get(), curl.get(), &progress};
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_chunk);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  if (auto done = perform(curl.get(), "The update download"); !done) return done.error();
  // An empty body never reached write_chunk: report its start all the same.
  if (!sink.started && progress.started) progress.started(0);
  if (std::fflush(out.get()) != 0)
    return base::fail("The update could not be stored for installing.");
  return {};
}

}  // namespace app::updater
