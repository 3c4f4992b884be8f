/*
 * Finds programs through Linux's /proc and the environment. The helper search builds on the
 * running program's own path and falls through to PATH when that path is unknown or holds no
 * match; the first executable file wins.
 */
#include "base/executables.hpp"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <system_error>

namespace base {

std::optional<std::filesystem::path> current_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
}

namespace {

bool is_executable_file(const std::filesystem::path& path) {
  std::error_code ec;
  // The regular-file test is needed because X_OK also holds for a directory that may be searched.
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> find_helper_executable(std::string_view name) {
  if (auto exe = current_executable()) {
    auto beside = exe->parent_path() / name;
    if (is_executable_file(beside)) return beside;
  }
  const char* path_env = std::getenv("PATH");
  if (path_env == nullptr) return std::nullopt;
  std::stringstream dirs(path_env);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry is skipped, so "/usr/bin::/bin" tries two directories.
    if (dir.empty()) continue;
    auto candidate = std::filesystem::path(dir) / name;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace base
