#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <map>

#include "app/web_auth_sheet.hpp"

namespace studio {

struct Studio;

// The web-authentication sheet on Linux: the sign-in page opens in the system browser,
// and a small modal dialog over window "main" waits beside it; its Cancel button (or
// closing it) ends the sheet as cancelled.
class BrowserSheet final : public app::WebAuthSheet {
 public:
  explicit BrowserSheet(Studio& studio) : studio_(studio) {}
  bool present(const std::string& url, OnHandle on_handle, OnEnd on_end) override;
  void cancel(std::uint64_t handle) override;

 private:
  struct Open {
    GtkWidget* dialog = nullptr;
    OnEnd on_end;
  };
  void show(const std::string& url, const OnHandle& on_handle, OnEnd on_end);
  void finish(std::uint64_t handle, app::WebAuthOutcome outcome);

  Studio& studio_;
  // UI thread only.
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Open> open_;
};

}  // namespace studio
