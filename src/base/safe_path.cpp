/*
 * Keeps a name from leading out of a directory by two checks: its characters first, then the place
 * the joined path resolves to, which catches a link that points elsewhere.
 */
#include "base/safe_path.hpp"

#include <algorithm>
#include <string>
#include <system_error>

namespace base {

bool is_plain_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

bool is_under_root(const std::filesystem::path& root, const std::filesystem::path& path) {
  std::error_code ec;
  const auto resolved_root = std::filesystem::weakly_canonical(root, ec);
  // A path that cannot be resolved counts as outside.
  if (ec) return false;
  const auto resolved = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  auto r = resolved_root.begin();
  auto p = resolved.begin();
  for (; r != resolved_root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == resolved.end() || *r != *p) return false;
  }
  // Compared by component, so /data2 is not under /data; the root itself does not count either, as
  // nothing of the path is left.
  return p != resolved.end();
}

Result<std::filesystem::path> join_under_root(const std::filesystem::path& root,
                                              std::string_view name,
                                              std::string_view failure_text) {
  if (!is_plain_component(name)) return fail(std::string(failure_text));
  auto joined = root / std::string(name);
  if (!is_under_root(root, joined)) return fail(std::string(failure_text));
  return joined;
}

}  // namespace base
