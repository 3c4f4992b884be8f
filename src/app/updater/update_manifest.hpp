#pragma once

// The part of the backend's update manifest the shell's updater reads: the newest
// version, its notes and date, and this platform's archive with its signature.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace app::updater {

struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;
};

// Reads the manifest text; fails when this platform has no entry or the entry lacks its
// "url" or "signature".
base::Result<UpdateOffer> read_manifest(std::string_view text, std::string_view platform_key);

// Whether `candidate` is a newer three-part version than `current`; anything that is not
// three dot-separated numbers is never newer.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace app::updater
