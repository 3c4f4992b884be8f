// The studio's entry. "--automation" lets WebKitWebDriver drive the window in end-to-end
// tests; without it automation stays off. "--backend-url URL" (or QUORVANE_BACKEND_URL in
// the environment) replaces the build's backend address for this run. "--version" alone
// prints "quorvane-studio <version>" and exits (the updater asks a new program).
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "app/backend_url.hpp"
#include "app/config.hpp"
#include "platform/linux/studio.hpp"

namespace {

int refuse(const std::string& message) {
  std::cerr << "quorvane-studio: " << message << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "quorvane-studio " << app::carried_config().version << "\n";
    return 0;
  }
  studio::Options options;
  std::optional<std::string> backend;
  if (const char* value = std::getenv("QUORVANE_BACKEND_URL"); value != nullptr && *value) {
    backend = value;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string flag = "--backend-url";
    if (arg == "--automation") {
      options.automation = true;
    } else if (arg == flag || arg.rfind(flag + "=", 0) == 0) {
      if (arg == flag && i + 1 == argc) return refuse(flag + " needs an address");
      backend = arg == flag ? std::string(argv[++i]) : arg.substr(flag.size() + 1);
      // Kept as one argument for a relaunch.
      options.args.push_back(flag + "=" + *backend);
      continue;
    } else {
      return refuse("unknown argument " + arg);
    }
    options.args.push_back(arg);
  }
  if (backend) {
    auto url = app::read_backend_url(*backend);
    if (!url) return refuse(url.error().message);
    options.backend_url = *url;
  }
  return studio::run(std::move(options));
}
