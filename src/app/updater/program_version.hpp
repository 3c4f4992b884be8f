#pragma once

// The version a program reports for itself with "--version".

#include <chrono>
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace app::updater {

// Runs `program --version` (no input, its errors dropped) and answers the last word of
// the first line it prints ("quorvane-studio 2.4.0" -> "2.4.0"); a failure when it does
// not start, prints nothing, exits with an error or runs past `limit` (it is then killed).
base::Result<std::string> program_version(const std::filesystem::path& program,
                                          std::chrono::milliseconds limit);

}  // namespace app::updater
