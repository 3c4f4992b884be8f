#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <string>

#include "app/dispatcher.hpp"

namespace studio {

// The one-shot answer to a script message; may be settled from any thread, delivers on
// the UI thread. It holds only WebKit's reply object, never a script value or context.
class PageReply : public app::Reply {
 public:
  explicit PageReply(WebKitScriptMessageReply* reply);
  ~PageReply() override;
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;

  void resolve(std::string json) override { settle(true, std::move(json)); }
  void reject(std::string json) override { settle(false, std::move(json)); }

 private:
  void settle(bool ok, std::string json);

  std::atomic<bool> settled_{false};
  WebKitScriptMessageReply* reply_;
};

}  // namespace studio
