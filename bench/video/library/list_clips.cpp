// list_clips over generated libraries: reads and parses every clip's meta.json per call.
// Run: build/bench/bench_list_clips --benchmark_repetitions=7 --benchmark_report_aggregates_only
// For the page's side (bench/video/library/list_clips_page.sh):
//   bench_list_clips --write-library <clips root> <clips>   writes a library and keeps it
//   bench_list_clips --time-library <clips root> <runs>     prints the median list time in ms

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "video/library/clip_metadata.hpp"
#include "video/library/clip_store.hpp"

namespace {

namespace fs = std::filesystem;

// n clips with records as the clip save writes them, two drawing events and a narration
// each, under `root`.
void write_library(const fs::path& root, int clips) {
  fs::create_directories(root);
  for (int i = 0; i < clips; ++i) {
    video::clip::ClipMetadata m;
    m.id = base::random_uuid();
    m.name = "Clip " + std::to_string(i + 1);
    m.created_at = "2026-03-01T10:" + std::to_string(10 + i % 50) + ":00.000Z";
    m.duration_sec = 12.5;
    m.source_display_name = "match.mp4";
    m.source_ref = "/videos/match.mp4";
    m.source_start_sec = i;
    m.source_end_sec = i + 8.25;
    m.source_pause_point_sec = i + 3;
    m.clip_pause_point_sec = 3;
    m.video_file = "clip.mp4";
    m.thumbnail_file = "thumbnail.jpg";
    m.location_type = video::clip::ClipLocationType::MyFolder;
    m.location_id = "folder-1";
    m.has_drawings = true;
    m.freeze_duration_sec = 3;
    m.athlete_ids = {"athlete-draft-1", "athlete-draft-2"};
    m.drawing_events = {{video::clip::generate_drawing_event_id(), 1.5, 2, std::nullopt},
                        {video::clip::generate_drawing_event_id(), 7.25, 3,
                         video::clip::VoiceTake{"voice-1.m4a", 2.75, "matched"}}};
    m.moving_video_narrations = {{"n1", 0.5, 1.25, "voice-n1.m4a"}};
    fs::create_directories(root / m.id);
    std::ofstream(root / m.id / "meta.json", std::ios::binary)
        << *video::clip::write_clip_metadata(m);
  }
}

// A generated library kept for the whole run.
class GeneratedLibrary {
 public:
  explicit GeneratedLibrary(int clips)
      : root_(fs::temp_directory_path() /
              ("quorvane-bench-" + std::to_string(::getpid()) + "-" + std::to_string(clips))) {
    write_library(root_, clips);
  }
  ~GeneratedLibrary() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

const GeneratedLibrary& library(int clips) {
  static std::map<int, std::unique_ptr<GeneratedLibrary>> libraries;
  auto& slot = libraries[clips];
  if (!slot) slot = std::make_unique<GeneratedLibrary>(clips);
  return *slot;
}

void BM_ListClips(benchmark::State& state) {
  const int clips = static_cast<int>(state.range(0));
  const auto& lib = library(clips);
  for (auto _ : state) {
    auto records = video::clip::list_clips_in(lib.root());
    if (!records || records->size() != static_cast<std::size_t>(clips)) {
      state.SkipWithError("the library did not list completely");
      return;
    }
    benchmark::DoNotOptimize(records);
  }
  state.SetItemsProcessed(state.iterations() * clips);
  // Milliseconds per 1,000 clips, comparable across the two sizes (linear growth = equal).
  // Inverted rate of clips / 10^6: seconds per iteration x 1000 / (clips / 1000), i.e.
  // milliseconds (the library prints the unit of an inverted rate as "s").
  state.counters["ms_per_1000_clips"] = benchmark::Counter(
      static_cast<double>(clips) / 1e6,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ListClips)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The median of `runs` native lists of an existing library, after one warm-up list: the
// command's whole native work, the JSON text of its reply included.
int time_library(const fs::path& root, int runs) {
  using clock = std::chrono::steady_clock;
  std::vector<double> ms;
  for (int i = 0; i <= runs; ++i) {
    const auto started = clock::now();
    auto records = video::clip::list_clips_in(root);
    if (!records) {
      std::fprintf(stderr, "%s\n", records.error().message.c_str());
      return 1;
    }
    const std::string reply = nlohmann::ordered_json(*records).dump();
    const auto done = clock::now();
    benchmark::DoNotOptimize(reply.data());
    if (i > 0) ms.push_back(std::chrono::duration<double, std::milli>(done - started).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%.1f\n", ms[ms.size() / 2]);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write-library") {
    write_library(argv[2], std::stoi(argv[3]));
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--time-library") {
    return time_library(argv[2], std::max(1, std::stoi(argv[3])));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
