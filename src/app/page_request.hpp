#pragma once

// The page posts each request as one JSON text {<key>: name, args: object}; this reads it
// by the strict reader's rules, so the page learns at once what was wrong with it.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace app {

struct PageRequest {
  std::string name;
  nlohmann::json args;  // an object; missing or null args read as the empty object
};

// `key` names the request ("cmd" for commands, "op" for shell services); a failure is the
// text the page is answered with.
base::Result<PageRequest> read_page_request(std::string_view text, std::string_view key);

}  // namespace app
