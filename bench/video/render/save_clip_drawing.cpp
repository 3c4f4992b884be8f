// One drawing baked into a saved clip through the real command, as the page calls it:
// save_clip_drawing.sh times it against a plain encode of the result's length.
//
//   bench_save_clip_drawing <data dir> <clip id> <point> <overlay png> <frames> <fps>
//                           <width> <height>
//
// Prints the command's answer (or failure).

#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/runtime.hpp"
#include "bench_shell.hpp"
#include "composition/command_table.hpp"
#include "tracking/tracker_hub.hpp"
#include "video/media/thumbnail_jobs.hpp"

int main(int argc, char** argv) {
  if (argc != 9) {
    std::cerr << "usage: bench_save_clip_drawing <data dir> <clip id> <point> <overlay png> "
                 "<frames> <fps> <width> <height>\n";
    return 2;
  }
  bench_shell::BenchApp bench_app(argv[1]);
  video::ThumbnailJobRegistry registry;
  tracking::TrackerHub hub;
  app::Runtime runtime;
  app::CommandContext ctx{bench_app, registry, hub, runtime};
  const auto table = composition::build_command_table();

  const std::string frame = bench_shell::base64_file(argv[4]);
  nlohmann::json frames = nlohmann::json::array();
  for (int i = 0; i < std::atoi(argv[5]); ++i) frames.push_back(frame);
  nlohmann::json args{{"clipId", argv[2]},
                      {"drawingPointSec", std::atof(argv[3])},
                      {"overlayFramesPngBase64", std::move(frames)},
                      {"overlayFps", std::atof(argv[6])},
                      {"overlayWidth", std::atoi(argv[7])},
                      {"overlayHeight", std::atoi(argv[8])},
                      {"updatedAt", "2026-01-01T00:00:00.000Z"}};
  auto reply = std::make_shared<bench_shell::PromiseReply>();
  auto answer = reply->promise.get_future();
  app::dispatch_command(table, "save_clip_drawing", std::move(args), ctx, reply);
  const auto [resolved, text] = answer.get();
  std::cout << (resolved ? "drawn " : "failed ") << text.substr(0, 300) << "\n";
  return resolved ? 0 : 1;
}
