// The studio's entry. The only argument is "--automation", which lets WebKitWebDriver
// drive the window in end-to-end tests; without it automation stays off.
#include <iostream>
#include <string>

#include "platform/linux/studio.hpp"

int main(int argc, char** argv) {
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
