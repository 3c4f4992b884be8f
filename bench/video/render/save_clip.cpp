// One clip save through the real command, as the page calls it: save_clip.sh times it
// against a plain encode of the same output length and reads its peak memory.
//
//   bench_save_clip <data dir> <source> <start> <end> <pause> <freeze>
//                   <drawing|tracking|none>[-upload] <overlay png> <frames> <fps> <width> <height>
//
// The frames travel as Base64 texts inside the request, or with "-upload" as the page sends
// them: each frame's bytes written into an upload as the loopback server does, and the
// request naming the upload. Prints the command's answer (or failure) and, in KiB, the
// resident memory at rest, the payload's size (the texts, or the PNG bytes), the peak from
// the road's start (the request's text as the bridge receives it, or the first frame's
// arrival) until the answer, and the resident memory once it has answered.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app/runtime.hpp"
#include "bench_shell.hpp"
#include "composition/command_table.hpp"
#include "tracking/tracker_hub.hpp"
#include "video/media/thumbnail_jobs.hpp"

using namespace bench_shell;

namespace {

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  return -1;
}

// Starts a new peak from the current resident size (Linux: "5" resets VmHWM).
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 13) {
    std::cerr << "usage: bench_save_clip <data dir> <source> <start> <end> <pause> <freeze> "
                 "<drawing|tracking|none> <overlay png> <frames> <fps> <width> <height>\n";
    return 2;
  }
  BenchApp bench_app(argv[1]);
  video::ThumbnailJobRegistry registry;
  tracking::TrackerHub hub;
  app::Runtime runtime;
  app::CommandContext ctx{bench_app, registry, hub, runtime};
  const auto table = composition::build_command_table();
  const long resting = status_kib("VmRSS:");
  const long resting_anonymous = status_kib("RssAnon:");

  std::string kind = argv[7];
  const bool upload = kind.ends_with("-upload");
  if (upload) kind.resize(kind.size() - std::string_view("-upload").size());
  size_t payload_bytes = 0;
  nlohmann::json args{{"source", argv[2]},
                      {"sourceDisplayName", "bench.mp4"},
                      {"clipName", "Bench"},
                      {"startSec", std::atof(argv[3])},
                      {"endSec", std::atof(argv[4])},
                      {"pausePointSec", std::atof(argv[5])},
                      {"createdAt", "2026-01-01T00:00:00.000Z"},
                      {"locationType", "workspace"},
                      {"freezeDurationSec", std::atof(argv[6])}};
  const int count = std::atoi(argv[9]);
  const std::string png = kind == "none" ? std::string() : read_all(argv[8]);
  if (upload) reset_peak();
  if (kind != "none") {
    nlohmann::json frames = nlohmann::json::array();
    const char* frames_key = "overlayFramesPngBase64";
    if (upload) {
      auto* uploads = bench_app.overlay_uploads();
      const auto id = uploads->begin();
      if (!id) {
        std::cerr << "no upload: " << id.error().message << "\n";
        return 1;
      }
      for (int i = 0; i < count; ++i) {
        const std::string name = std::to_string(i);
        if (uploads->admit(*id, name, png.size()) || uploads->write(*id, name, png)) {
          std::cerr << "frame " << name << " was refused\n";
          return 1;
        }
        frames.push_back(name);
      }
      payload_bytes = png.size() * static_cast<size_t>(count);
      frames = {{"uploadId", *id}, {"frames", std::move(frames)}};
      frames_key = "overlayUpload";
    } else {
      const std::string frame = base64(png);
      for (int i = 0; i < count; ++i) frames.push_back(frame);
      payload_bytes = frame.size() * static_cast<size_t>(count);
    }
    const double point = std::atof(argv[5]) - std::atof(argv[3]);
    args[kind] = {{kind == "drawing" ? "drawingPointSec" : "trackingPointSec", point},
                  {frames_key, std::move(frames)},
                  {"overlayFps", std::atof(argv[10])},
                  {"overlayWidth", std::atoi(argv[11])},
                  {"overlayHeight", std::atoi(argv[12])}};
  }
  // The page's request arrives as text and is parsed once, as the bridge does; the text
  // goes once parsed.
  std::string request = args.dump();
  args = nlohmann::json();
  if (!upload) reset_peak();
  nlohmann::json parsed = nlohmann::json::parse(request);
  request.clear();
  request.shrink_to_fit();

  auto reply = std::make_shared<PromiseReply>();
  auto answer = reply->promise.get_future();
  app::dispatch_command(table, "save_clip", std::move(parsed), ctx, reply);
  const auto [resolved, text] = answer.get();
  const long peak = status_kib("VmHWM:");
  // The command's task is released just after its answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::cout << (resolved ? "saved " : "failed ") << text << "\n";
  std::cout << "resting " << resting << " KiB, payload " << payload_bytes / 1024 << " KiB, peak "
            << peak << " KiB, after " << status_kib("VmRSS:") << " KiB, anonymous "
            << resting_anonymous << " KiB resting, " << status_kib("RssAnon:") << " KiB after\n";
  return resolved ? 0 : 1;
}
