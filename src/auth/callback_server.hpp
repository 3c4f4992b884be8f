#pragma once

// The loopback listener a browser sign-in's redirect comes back to: 127.0.0.1 on a port
// the system chooses. A request to the redirect path that carries a code, a state or an
// error ends the wait, whatever its state: the flow refuses a wrong or missing one with
// its text rather than leave the user waiting. Every other request (a favicon fetch, a
// bare visit to the port) gets 404 and the wait goes on. Only the redirect with the
// attempt's state and no error is answered with the success page.

#include <httplib.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/result.hpp"

namespace auth::callback_server {

struct CallbackResult {
  std::optional<std::string> code;
  std::optional<std::string> state;
  std::optional<std::string> error;
};

// The values of one request target's query, form-decoded; a later pair of a name
// replaces an earlier one; other names are ignored.
CallbackResult read_query(const std::string& target);

class LoopbackServer {
 public:
  // A bound listener, or "Could not start local sign-in listener".
  static base::Result<std::shared_ptr<LoopbackServer>> start(std::string expected_state);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }

  // Blocks until the listener has closed: after answering the redirect, or after stop().
  // "Local sign-in listener failed" when no redirect came.
  base::Result<CallbackResult> await_callback();

  // Closes the listener (a wait that lost its race); safe from any thread.
  void stop();

 private:
  explicit LoopbackServer(std::string expected_state);
  void handle(const httplib::Request& request, httplib::Response& response);
  void stop_server_locked();

  std::string expected_state_;
  httplib::Server server_;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable closed_;
  std::optional<CallbackResult> result_;
  bool stop_sent_ = false;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace auth::callback_server
