#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/json_file.hpp"
#include "base/result.hpp"
#include "base/strict_json.hpp"

// The state files (library.json, athletes.json, profile.json): a missing file is the
// default record; a file that exists but cannot be read or parsed is a failure, so that
// nothing is taken for empty by mistake.
namespace base::state_file {

// `read` reads the record (base::json::Reader& -> T); a failure is `failure` and the reason.
template <class T, class Read>
base::Result<T> load(const std::filesystem::path& file, Read read, std::string_view failure) {
  auto text = base::read_state_file(file);
  if (!text) return base::fail(std::string(failure) + text.error().message);
  if (!text->has_value()) return T{};
  auto record = json::read_document<T>(**text, read);
  if (!record) return base::fail(std::string(failure) + record.error().message);
  return record;
}

inline base::Result<void> save(const std::filesystem::path& file,
                               const nlohmann::ordered_json& value, std::string_view failure) {
  auto written = base::write_state_file(file, value);
  if (!written) return base::fail(std::string(failure) + written.error().message);
  return {};
}

}  // namespace base::state_file
