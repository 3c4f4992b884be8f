/*
 * Keeps one service name for the whole process behind a mutex; whichever of the two functions is
 * called first fixes it, and later calls leave it unchanged.
 */
#include "auth/keychain_service.hpp"

#include <mutex>
#include <optional>

namespace auth::session {

namespace {

std::mutex service_mutex;
std::optional<std::string> service_name;

}  // namespace

void init_keychain_service(std::string_view identifier) {
  std::lock_guard lock(service_mutex);
  if (!service_name) service_name = std::string(identifier) + ".auth";
}

std::string keychain_service() {
  std::lock_guard lock(service_mutex);
  if (!service_name) service_name = "com.quorvane.studio.auth";
  return *service_name;
}

}  // namespace auth::session
