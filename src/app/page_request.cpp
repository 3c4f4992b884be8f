/*
 * Parses the text, then checks its shape and moves the arguments out; errors the reader throws
 * become returned messages, with a separate opening for bad Unicode.
 */
#include "app/page_request.hpp"

#include "base/strict_json.hpp"

namespace app {

base::Result<PageRequest> read_page_request(std::string_view text, std::string_view key) {
  const std::string missing_name = "The request has no `" + std::string(key) + "` text.";
  nlohmann::json request;
  try {
    base::json::Reader in(text);
    // The whole text is checked before any value is read, so invalid UTF-8 is reported even when a
    // syntax error stands earlier.
    if (const auto bad = base::first_invalid_utf8(text); bad != std::string_view::npos) {
      in.fail_unicode_at(bad, "invalid UTF-8");
    }
    request = in.any_value();
    // any_value reads one value, so in `{} x` the rest has to be looked for here.
    in.skip_ws();
    if (!in.at_end()) in.fail("trailing characters");
  } catch (const base::json::ReadError& error) {
    const std::string description = base::json::describe_read_error(text, error);
    if (error.invalid_unicode) {
      return base::fail(std::string(kNotUnicodeText) + description);
    }
    return base::fail("The request is not valid JSON: " + description);
  }
  if (!request.is_object()) return base::fail(missing_name);
  const auto name = request.find(key);
  if (name == request.end() || !name->is_string()) return base::fail(missing_name);
  PageRequest out{name->get<std::string>(), nlohmann::json::object()};
  if (const auto args = request.find("args"); args != request.end() && !args->is_null()) {
    if (!args->is_object()) return base::fail("The request's `args` must be an object.");
    out.args = std::move(*args);
  }
  return out;
}

}  // namespace app
