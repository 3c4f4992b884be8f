/*
 * Moves an installed package from its legacy directory name to the expected one and starts it
 * again from there. migrate_legacy_bundle_name locates the running executable, asks
 * migration_target whether its directory qualifies, renames it, spawns the moved program and ends
 * this process. A failed rename or relaunch is logged and the caller carries on. The relaunched
 * program finds the expected name, so it does not migrate again.
 */
#include "app/bundle_rename.hpp"

#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <system_error>

#include "base/executables.hpp"

extern char** environ;

namespace bundle_rename {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view edition_word = "Tessaly";
constexpr std::string_view legacy_word = "Studio";
constexpr std::string_view package_extension = ".app";

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the sequence length: 0xC3 >> 5 is 0x6, so two bytes, and 0xE2 >> 4 is
    // 0xE, so three. A stray continuation byte such as 0x80 fits no case and gives 0, which is
    // refused below.
    const size_t len = c < 0x80           ? 1
                       : (c >> 5) == 0x6  ? 2
                       : (c >> 4) == 0xE  ? 3
                       : (c >> 3) == 0x1E ? 4
                                          : 0;
    if (len == 0 || i + len > bytes.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

// Component-by-component comparison, ignoring empty components of trailing separators.
bool same_folder(const fs::path& a, const fs::path& b) {
  auto ia = a.begin();
  auto ib = b.begin();
  while (true) {
    while (ia != a.end() && ia->empty()) ++ia;
    while (ib != b.end() && ib->empty()) ++ib;
    // Equal only when both paths run out together: "/opt" matches "/opt/" but not "/opt/tools".
    // Only the text is compared; links and ".." are not resolved.
    if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
    if (*ia != *ib) return false;
    ++ia;
    ++ib;
  }
}

}  // namespace

std::vector<fs::path> allowed_parent_folders(const char* home) {
  std::vector<fs::path> folders{"/opt"};
  if (home != nullptr) folders.push_back(fs::path(home) / "Applications");
  return folders;
}

std::optional<MigrationTarget> migration_target(const std::optional<fs::path>& executable,
                                                std::string_view product_name,
                                                const std::vector<fs::path>& allowed_parents) {
  if (!executable) return std::nullopt;
  const fs::path package = executable->parent_path();
  if (package.extension() != package_extension) return std::nullopt;
  const auto edition = product_name.find(edition_word);
  if (edition == std::string_view::npos) return std::nullopt;
  const std::string name = package.filename().string();
  if (!is_valid_utf8(name)) return std::nullopt;

  const std::string expected = std::string(product_name) + std::string(package_extension);
  // The edition word's offset in the product name also holds in `expected`, which starts with that
  // name. In "Quorvane Tessaly" it is 9, so seven characters are replaced and "Quorvane
  // Studio.app" results.
  std::string legacy = expected;
  legacy.replace(edition, edition_word.size(), legacy_word);
  if (name == expected || name != legacy) return std::nullopt;

  const fs::path parent = package.parent_path();
  bool allowed = false;
  for (const auto& folder : allowed_parents) allowed = allowed || same_folder(parent, folder);
  if (!allowed) return std::nullopt;

  fs::path renamed = parent / expected;
  std::error_code ec;
  // A POSIX rename silently replaces an empty directory, so anything found at the new path rules
  // the move out, a dangling link included.
  const auto status = fs::symlink_status(renamed, ec);
  if (fs::exists(status) || status.type() == fs::file_type::unknown) return std::nullopt;
  return MigrationTarget{package, std::move(renamed)};
}

namespace {

// Starts the program without waiting; the error text when it could not be started.
std::optional<std::string> spawn_detached(const fs::path& program,
                                          const std::vector<std::string>& args) {
  std::vector<std::string> storage{program.string()};
  storage.insert(storage.end(), args.begin(), args.end());
  // These pointers refer into `storage`, which must be complete by now: a later insertion could
  // move the strings and leave the pointers dangling.
  std::vector<char*> argv;
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return std::string(std::strerror(rc));
  return std::nullopt;
}

}  // namespace

void migrate_legacy_bundle_name(std::string_view product_name,
                                const std::vector<std::string>& relaunch_args) {
  const auto executable = base::current_executable();
  const auto target =
      migration_target(executable, product_name, allowed_parent_folders(std::getenv("HOME")));
  if (!target) return;
  std::error_code ec;
  fs::rename(target->current, target->renamed, ec);
  if (ec) {
    std::cerr << "[bundle-rename] could not rename " << target->current.string() << " -> "
              << target->renamed.string() << ": " << ec.message()
              << " (continuing under the old name)\n";
    return;
  }
  std::cerr << "[bundle-rename] renamed " << target->current.string() << " -> "
            << target->renamed.string() << "\n";
  // The path found at the start is gone after the rename, so the file name is joined to the new
  // directory.
  const fs::path moved = target->renamed / executable->filename();
  if (auto error = spawn_detached(moved, relaunch_args)) {
    std::cerr << "[bundle-rename] relaunch from " << target->renamed.string()
              << " failed: " << *error << "\n";
    return;
  }
  std::cerr.flush();
  // Runs no destructors or exit handlers; the relaunched copy takes over from here.
  std::_Exit(0);
}

}  // namespace bundle_rename
