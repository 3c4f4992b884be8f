#pragma once

#include <string>
#include <string_view>

#include "app/config.hpp"
#include "base/result.hpp"

namespace app {

// A backend address given at run time instead of the build's: an https address, or plain
// http only to 127.0.0.1 (a service on this machine). Trailing slashes are dropped, since
// request paths are appended to it.
base::Result<std::string> read_backend_url(std::string_view text);

// Points the native calls of `config` (sign-in, uploads, updates) at `url`, a value of
// read_backend_url; an http address also lets those clients use plain http to 127.0.0.1.
void use_backend_url(Config& config, const std::string& url);

}  // namespace app
