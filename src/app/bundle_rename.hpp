#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Earlier releases were installed as a package directory carrying "Studio" where the
// product name now carries the edition word. On Linux the package is the directory that
// holds the executable and its helpers, e.g. "/opt/Quorvane Studio.app/quorvane-studio".
namespace bundle_rename {

struct MigrationTarget {
  std::filesystem::path current;  // the package directory under the legacy name
  std::filesystem::path renamed;  // the same directory under the expected name
};

// The folders a package may sit in directly: "/opt", then HOME/Applications when HOME is set.
std::vector<std::filesystem::path> allowed_parent_folders(const char* home);

// Whether the package holding `executable` should be renamed, and to what. Checks the
// file system only for something already at the new path (without following a link).
std::optional<MigrationTarget> migration_target(
    const std::optional<std::filesystem::path>& executable, std::string_view product_name,
    const std::vector<std::filesystem::path>& allowed_parents);

// Renames a legacy package and starts the moved executable with `relaunch_args`, then
// ends the process with status 0. Failures are written to standard error and return.
void migrate_legacy_bundle_name(std::string_view product_name,
                                const std::vector<std::string>& relaunch_args);

}  // namespace bundle_rename
