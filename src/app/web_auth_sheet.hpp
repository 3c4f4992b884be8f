#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace app {

// How a web-authentication sheet ended.
struct WebAuthOutcome {
  std::optional<std::string> error_message;
  std::optional<std::string> callback_url;
  bool success = false;
  bool cancelled = false;
};

// The sheet a browser sign-in shows while the user signs in with a web page: on Linux the
// system browser opens the page and a small dialog over window "main" waits beside it.
class WebAuthSheet {
 public:
  virtual ~WebAuthSheet() = default;
  using OnHandle = std::function<void(std::optional<std::uint64_t> handle)>;
  using OnEnd = std::function<void(WebAuthOutcome outcome)>;
  // Presents the sheet on the UI thread. `on_handle` gets the sheet's non-zero id, or
  // nullopt when it could not start (then `on_end` has already had the error). `on_end`
  // is called exactly once, from any thread. False when the UI thread cannot take the task.
  virtual bool present(const std::string& url, OnHandle on_handle, OnEnd on_end) = 0;
  // Closes a running sheet, which then ends as cancelled; unknown ids do nothing. Any thread.
  virtual void cancel(std::uint64_t handle) = 0;
};

// A shell without a sheet: every presentation fails to start.
class NoWebAuthSheet final : public WebAuthSheet {
 public:
  bool present(const std::string&, OnHandle on_handle, OnEnd on_end) override {
    on_end(
        WebAuthOutcome{"Could not start the authentication session", std::nullopt, false, false});
    on_handle(std::nullopt);
    return true;
  }
  void cancel(std::uint64_t) override {}
};

}  // namespace app
