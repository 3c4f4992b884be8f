#pragma once

// The page posts each request as one JSON text {<key>: name, args: object}; this reads it
// by the strict reader's rules, so the page learns at once what was wrong with it.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace app {

// The start of the answer to a request with text that is not valid Unicode.
inline constexpr std::string_view kNotUnicodeText =
    "The request holds text that is not valid Unicode: ";

struct PageRequest {
  std::string name;
  nlohmann::json args;  // an object; missing or null args read as the empty object
};

// `key` names the request ("cmd" for commands, "op" for shell services); args other than
// an object (or null) are refused; a failure is the text the page is answered with.
base::Result<PageRequest> read_page_request(std::string_view text, std::string_view key);

}  // namespace app
