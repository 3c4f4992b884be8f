/*
 * Runs a small HTTP listener on the loopback address that takes one sign-in redirect and keeps its
 * values. Starting it binds a port and gives the listening loop its own thread; the request
 * handler stores the first redirect that qualifies and closes the listener. When the loop ends,
 * that thread sets done_, which releases whoever waits for the callback or for the stop. One mutex
 * guards the result and both flags, as request handlers, the listening thread and callers share
 * them.
 */
#include "auth/callback_server.hpp"

#include "base/utf8.hpp"

namespace auth::callback_server {

namespace {

// The heading goes into the HTML unescaped, so it must be fixed text like the two below.
std::string page(const char* heading) {
  return std::string(
             "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<title>Quorvane Tessaly</title><style>body{margin:0;height:100vh;display:flex;"
             "align-items:center;justify-content:center;background:#0a0a0c;color:#e6e6e8;"
             "font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',sans-serif}"
             "p{text-align:center;line-height:1.6}</style></head><body><p>") +
         heading +
         "<br>You can close this tab and return to Quorvane Tessaly.</p>"
         "<script>window.addEventListener('load',function(){setTimeout(function(){"
         "window.close()},600)})</script></body></html>";
}

const std::string& success_page() {
  static const std::string text = page("Signed in successfully.");
  return text;
}

const std::string& error_page() {
  static const std::string text = page("Sign-in did not complete.");
  return text;
}

}  // namespace

// For "/?code=a%20b&state=x" the query is 18 characters long: the first pair ends at 10 and gives
// code "a b", the second runs from 11 to 18 and gives state "x", then start becomes 19 and the
// loop ends.
CallbackResult read_query(const std::string& target) {
  CallbackResult result;
  const auto mark = target.find('?');
  if (mark == std::string::npos) return result;
  const std::string query = target.substr(mark + 1);
  std::size_t start = 0;
  while (start <= query.size()) {
    auto end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const auto eq = pair.find('=');
    // Decoding follows the splitting, so an escaped & or = stays within its value. A bare "code"
    // without = counts as present with an empty value.
    const std::string name =
        base::to_valid_utf8(httplib::detail::decode_url(pair.substr(0, eq), true));
    const std::string value = base::to_valid_utf8(
        eq == std::string::npos ? "" : httplib::detail::decode_url(pair.substr(eq + 1), true));
    if (!pair.empty()) {
      if (name == "code") result.code = value;
      if (name == "state") result.state = value;
      if (name == "error") result.error = value;
    }
    start = end + 1;
  }
  return result;
}

LoopbackServer::LoopbackServer(std::string expected_state)
    : expected_state_(std::move(expected_state)) {}

base::Result<std::shared_ptr<LoopbackServer>> LoopbackServer::start(std::string expected_state) {
  // The handler and the thread use a plain pointer: a shared one held inside the object would keep
  // it alive for good. The destructor joins the thread before the members go.
  std::shared_ptr<LoopbackServer> server(new LoopbackServer(std::move(expected_state)));
  LoopbackServer* raw = server.get();
  raw->server_.set_pre_routing_handler(
      [raw](const httplib::Request& request, httplib::Response& response) {
        raw->handle(request, response);
        return httplib::Server::HandlerResponse::Handled;
      });
  const int port = raw->server_.bind_to_any_port("127.0.0.1");
  if (port <= 0 || port > 65535) return base::fail("Could not start local sign-in listener");
  raw->port_ = static_cast<std::uint16_t>(port);
  raw->thread_ = std::thread([raw] {
    raw->server_.listen_after_bind();
    std::lock_guard lock(raw->mutex_);
    raw->done_ = true;
    raw->closed_.notify_all();
  });
  return server;
}

LoopbackServer::~LoopbackServer() {
  stop();
  thread_.join();
}

void LoopbackServer::stop_server_locked() {
  // The server's stop may be sent once, and only while it is listening.
  if (!stop_sent_ && server_.is_running()) {
    server_.stop();
    stop_sent_ = true;
  }
}

void LoopbackServer::handle(const httplib::Request& request, httplib::Response& response) {
  CallbackResult values = read_query(request.target);
  std::lock_guard lock(mutex_);
  // Once a result is stored, a repeat such as a page reload gets 404 and cannot replace it.
  const bool redirect =
      !result_ && request.path == "/" && (values.code || values.state || values.error);
  if (!redirect) {
    response.status = 404;
    response.set_content("Not Found", "text/plain; charset=utf-8");
    return;
  }
  // Decides just which page the browser shows. The values are kept either way, and the caller
  // judges them. A missing state compares unequal to the expected one.
  const bool accepted = values.code && !values.error && values.state == expected_state_;
  response.status = 200;
  response.set_content(accepted ? success_page() : error_page(), "text/html; charset=utf-8");
  // Stored before the stop and under the same lock, so await_callback finds it once done_ is set.
  result_ = std::move(values);
  // Only the listening socket closes: this answer is still sent.
  stop_server_locked();
}

base::Result<CallbackResult> LoopbackServer::await_callback() {
  std::unique_lock lock(mutex_);
  closed_.wait(lock, [&] { return done_; });
  if (!result_) return base::fail("Local sign-in listener failed");
  // Returns a copy, so a second call gets the same answer.
  return *result_;
}

void LoopbackServer::stop() {
  std::unique_lock lock(mutex_);
  // The listening thread may not have begun to listen yet: retry until it has ended.
  while (!done_) {
    stop_server_locked();
    // The wait gives up the mutex, which the listening thread needs to set done_.
    closed_.wait_for(lock, std::chrono::milliseconds(5));
  }
}

}  // namespace auth::callback_server
