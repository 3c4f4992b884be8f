/*
 * Resolves the data directory for callers that need it to exist, and tests paths against it.
 */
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

bool is_chosen_file(const AppHandle& app, const std::filesystem::path& file) {
  if (!file.is_absolute()) return false;
  if (app.may_read_file(file)) return true;
  auto dir = app.app_data_dir();
  if (!dir) return false;
  std::error_code ec;
  // Resolves symlinks and ".." on both sides, so a link under the data directory that leads
  // elsewhere counts as outside.
  const auto real = std::filesystem::weakly_canonical(file, ec);
  if (ec) return false;
  const auto root = std::filesystem::weakly_canonical(*dir, ec);
  if (ec) return false;
  const auto inside = real.lexically_relative(root);
  // With root /d, /d/a gives "a" and passes; /x gives "../x" and /d itself ".", both refused.
  return !inside.empty() && *inside.begin() != ".." && *inside.begin() != ".";
}

}  // namespace app
