// Runs one command against a given data directory and prints its answer: the process the
// kill test stops at a random moment. Usage: clip_edit_runner DATA_DIR COMMAND ARGS_FILE

#include <fstream>
#include <iostream>
#include <sstream>

#include "composition/command_table.hpp"
#include "support/fake_app.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: clip_edit_runner DATA_DIR COMMAND ARGS_FILE\n";
    return 2;
  }
  std::ifstream in(argv[3]);
  std::stringstream text;
  text << in.rdbuf();
  testing_support::FakeApp app{argv[1]};
  video::ThumbnailJobRegistry registry;
  tracking::TrackerHub hub;
  app::Runtime runtime;
  app::CommandContext ctx{app, registry, hub, runtime};
  const auto table = composition::build_command_table();
  auto reply = std::make_shared<testing_support::PromiseReply>();
  auto answer = reply->future();
  if (!app::dispatch_command(table, argv[2], nlohmann::json::parse(text.str()), ctx, reply)) {
    return 2;
  }
  const auto got = answer.get();
  std::cout << (got.resolved ? "resolved " : "rejected ") << got.value.dump() << "\n";
  return got.resolved ? 0 : 1;
}
