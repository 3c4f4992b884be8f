// The studio's entry. The only argument is "--automation", which lets WebKitWebDriver
// drive the window in end-to-end tests; without it automation stays off. "--version"
// alone prints "quorvane-studio <version>" and exits (the updater asks a new program).
#include <iostream>
#include <string>

#include "app/config.hpp"
#include "platform/linux/studio.hpp"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "quorvane-studio " << app::carried_config().version << "\n";
    return 0;
  }
  studio::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--automation") {
      options.automation = true;
    } else {
      std::cerr << "quorvane-studio: unknown argument " << arg << "\n";
      return 2;
    }
    options.args.push_back(arg);
  }
  return studio::run(std::move(options));
}
