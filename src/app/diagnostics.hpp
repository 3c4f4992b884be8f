/*
 * Declares the diagnostic log: callers append timestamped lines to one file or ask for its path,
 * directly or through the page commands registered here, and failures come back as results.
 */
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "base/result.hpp"

namespace app::diagnostics {

base::Result<std::filesystem::path> diagnostic_log_file(const app::AppHandle& app);
base::Result<std::string> diagnostic_log_path(const app::AppHandle& app);
base::Result<void> append_diagnostic_log(const app::AppHandle& app, std::string_view line);

// The record "[{seconds}] {line}\n"; a clock before 1970 gives 0.
std::string format_record(long long unix_seconds, std::string_view line);

void register_commands(app::CommandTable& table);

}  // namespace app::diagnostics
