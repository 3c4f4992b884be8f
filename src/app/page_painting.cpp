/*
 * Looks through the given folder for a "renderD" entry this user may read and write, stopping at
 * the first; an unreadable folder counts as having none.
 */
#include "app/page_painting.hpp"

#include <unistd.h>

#include <system_error>

namespace app {

bool has_gpu_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(dri, error), end; !error && it != end;
       it.increment(error)) {
    const auto name = it->path().filename().string();
    if (name.rfind("renderD", 0) == 0 && ::access(it->path().c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace app
