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

// Writes the whole state. What the file held is never lost: content that `read` cannot
// take is first kept aside beside it under a dated name (see keep_aside), and a file that
// cannot be read at all is not replaced, since what it holds is unknown.
template <class T, class Read>
base::Result<void> save(const std::filesystem::path& file, const nlohmann::ordered_json& value,
                        Read read, std::string_view failure) {
  auto existing = base::read_state_file(file);
  if (!existing) {
    return base::fail(
        std::string(failure) +
        "the stored file could not be read, so it was not replaced: " + existing.error().message);
  }
  if (existing->has_value() && !json::read_document<T>(**existing, read)) {
    auto kept = base::keep_aside(file);
    if (!kept) {
      return base::fail(
          std::string(failure) +
          "the unreadable stored file could not be kept aside: " + kept.error().message);
    }
  }
  auto written = base::write_state_file(file, value);
  if (!written) return base::fail(std::string(failure) + written.error().message);
  return {};
}

}  // namespace base::state_file
