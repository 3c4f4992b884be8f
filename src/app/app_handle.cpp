#include "app/app_handle.hpp"

#include <system_error>

namespace app {

base::Result<std::filesystem::path> ensure_app_data_dir(const AppHandle& app) {
  auto dir = app.app_data_dir();
  if (!dir)
    return base::fail("Could not resolve application data directory: " + dir.error().message);
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return base::fail("Could not create application data directory: " + ec.message());
  return *dir;
}

}  // namespace app
