#pragma once

// The part both browser sign-ins share: present the sheet with the sign-in page, then
// wait for whichever comes first, the redirect on the loopback listener, the sheet's end
// or the time limit.

#include <chrono>
#include <memory>
#include <string>

#include "app/dispatcher.hpp"
#include "app/web_auth_sheet.hpp"
#include "auth/callback_server.hpp"

namespace auth {

struct RedirectOrSheet {
  enum class End { Redirect, Sheet, TimeLimit };
  End end = End::TimeLimit;
  base::Result<callback_server::CallbackResult> redirect =
      base::fail("Local sign-in listener failed");
  app::WebAuthOutcome sheet;
};

class BrowserWait {
 public:
  BrowserWait(app::CommandContext& ctx, std::shared_ptr<callback_server::LoopbackServer> server);
  ~BrowserWait();
  BrowserWait(const BrowserWait&) = delete;
  BrowserWait& operator=(const BrowserWait&) = delete;

  // Asks the shell to present the sheet; false when it cannot take the task.
  bool open_sheet(const std::string& url);

  // Waits for the sheet's handle, then for the first end within `limit` of it. A redirect
  // that wins closes the sheet; a listener that loses is closed.
  RedirectOrSheet await_redirect_or_sheet(std::chrono::seconds limit);

 private:
  struct Shared;
  app::CommandContext& ctx_;
  std::shared_ptr<callback_server::LoopbackServer> server_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace auth
