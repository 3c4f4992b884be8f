#include "video/media/thumbnails.hpp"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "app/runtime.hpp"
#include "base/leftovers.hpp"
#include "base/sidecar.hpp"
#include "base/sidecar_timeout.hpp"
#include "video/media/scrubbing_copy.hpp"
#include "video/media/thumbnail_pass.hpp"
#include "video/render/media_paths.hpp"

namespace video::thumbnails {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kWindowFrames = 14;
constexpr std::uint64_t kSourceFrames = 120;
constexpr int kStripWidth = 160;
constexpr int kPreviewWidth = 320;
// One run decodes its inputs one after another, about one core's work, so a strip's frames
// are spread over runs side by side; more, smaller runs only pay more start-up.
constexpr std::size_t kFramesPerPass = 7;
constexpr unsigned kMostRunsAtOnce = 4;

std::string fixed_text(double value, int precision = -1) {
  char buf[512];
  const auto done =
      precision < 0
          ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
          : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
  if (done.ec != std::errc()) return "0";
  return std::string(buf, done.ptr);
}

// Rounded to a whole number, halves away from zero; -0 reads as 0.
std::string whole_text(double value) { return fixed_text(std::round(value) + 0.0, 0); }

std::string frame_name(std::uint64_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "thumb_%04llu.jpg", static_cast<unsigned long long>(index));
  return buf;
}

bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Only an absolute path of an existing regular file the program may read (the user's
// choice or its own file) is handed to the tool; any other reads as missing.
base::Result<fs::path> examine_source(const app::AppHandle& app, const std::string& source) {
  fs::path path(source);
  struct stat st {};
  if (!path.is_absolute() || !app.may_read_file(path) || ::stat(path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return base::fail("Source file not found");
  }
  return path;
}

// The cores this process may run on (fewer than the machine's when it is pinned).
unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The frames of one filmstrip: where they lie and when they are taken.
struct Strip {
  fs::path source;
  fs::path dir;
  std::string key;
  std::uint64_t count = 0;
  double start_sec = 0;
  double interval_sec = 0;
  // The frames nearest this time come first (the playhead's, for a window filmstrip).
  std::optional<double> focus_sec;
  // The frames are read from here: the source, or its scrubbing copy when one is kept,
  // whose few small frames between keyframes make every seek cheap.
  fs::path frames_from;

  fs::path frame_path(std::uint64_t i) const { return dir / frame_name(i); }
  double time(std::uint64_t i) const { return start_sec + interval_sec * static_cast<double>(i); }
};

struct Job {
  app::AppHandle& app;
  ThumbnailJobRegistry& registry;
  Strip strip;
  CancelFlag flag;
  bool announce = false;
  // Runs of the tool side by side; 1 runs the passes one after another.
  unsigned runs_at_once = 1;
};

void emit_done(const Job& job, bool cancelled) {
  if (!job.announce) return;
  job.app.emit("thumbnail-generation-done",
               nlohmann::ordered_json{{"cacheKey", job.strip.key}, {"cancelled", cancelled}});
}

void emit_ready(const Job& job, std::uint64_t i) {
  if (!job.announce) return;
  const Strip& s = job.strip;
  nlohmann::ordered_json payload =
      ThumbnailReadyPayload{s.key, i, paths::path_text(s.frame_path(i)), s.time(i)};
  job.app.emit("thumbnail-ready", payload);
}

bool cancel_seen(const Job& job) { return job.flag->load(std::memory_order_acquire); }

// Frames settle in whatever order the runs side by side finish them; they are announced in
// the job's order (nearest the focus first), each as soon as every frame before it settled.
class Announcer {
 public:
  Announcer(const Job& job, const std::vector<std::uint64_t>& order)
      : job_(job), order_(order), settled_(order.size(), Settled::No) {}

  void settle(std::size_t position, bool made) {
    std::lock_guard lock(mutex_);
    settled_[position] = made ? Settled::Made : Settled::Failed;
    for (; next_ < settled_.size() && settled_[next_] != Settled::No; ++next_) {
      if (settled_[next_] == Settled::Made) emit_ready(job_, order_[next_]);
    }
  }

 private:
  enum class Settled { No, Made, Failed };
  const Job& job_;
  const std::vector<std::uint64_t>& order_;
  std::mutex mutex_;
  std::vector<Settled> settled_;
  std::size_t next_ = 0;
};

// One pass over the frames at these positions of the job's order; a frame the pass did not
// make gets a run of its own, as before passes existed, so a source the pass trips over
// still fills what it can. False when the job's flag stopped it.
bool extract_batch(const Job& job, const std::vector<std::uint64_t>& order,
                   std::span<const std::size_t> positions, Announcer& announcer) {
  if (cancel_seen(job)) return false;
  const Strip& s = job.strip;
  std::vector<PassFrame> frames;
  for (const std::size_t p : positions)
    frames.push_back({s.frame_path(order[p]), s.time(order[p])});
  const PassOutcome pass = extract_frames_in_one_pass(
      s.frames_from, frames, kStripWidth, *job.flag,
      [&](std::size_t k) { announcer.settle(positions[k], true); }, kFrameLimit);
  if (pass.cancelled) return false;
  for (std::size_t k = pass.announced; k < frames.size(); ++k) {
    bool made = pass.placed[k];
    if (!made) {
      if (cancel_seen(job)) return false;
      made =
          extract_thumbnail_frame(s.frames_from, frames[k].output, frames[k].seconds, kStripWidth);
    }
    announcer.settle(positions[k], made);
  }
  return true;
}

// The missing frames, nearest the focus first (in index order without one).
std::vector<std::uint64_t> missing_in_order(const Strip& s) {
  std::vector<std::uint64_t> missing;
  for (std::uint64_t i = 0; i < s.count; ++i) {
    if (!file_exists(s.frame_path(i))) missing.push_back(i);
  }
  if (s.focus_sec) {
    const double focus = *s.focus_sec;
    std::stable_sort(missing.begin(), missing.end(), [&](std::uint64_t a, std::uint64_t b) {
      return std::abs(s.time(a) - focus) < std::abs(s.time(b) - focus);
    });
  }
  return missing;
}

// Positions in the job's order, pass by pass. With runs side by side the first frame has a
// pass of its own, so it is on screen after one short run; the others are dealt round in
// turn, so every pass begins with frames near the focus.
std::vector<std::vector<std::size_t>> plan_passes(std::size_t frames, unsigned runs_at_once) {
  std::vector<std::vector<std::size_t>> passes;
  if (frames == 0) return passes;
  std::size_t first = 0;
  if (runs_at_once > 1) {
    passes.push_back({0});
    first = 1;
  }
  const std::size_t rest = frames - first;
  const std::size_t count = (rest + kFramesPerPass - 1) / kFramesPerPass;
  const std::size_t dealt = passes.size();
  passes.resize(dealt + count);
  for (std::size_t p = first; p < frames; ++p) passes[dealt + (p - first) % count].push_back(p);
  return passes;
}

// The flag is looked at before each pass and while it runs: a pass that sees it is killed
// at once, and the frames it finished before stay in the cache.
void run_job(const Job& job) {
  const std::vector<std::uint64_t> order = missing_in_order(job.strip);
  const auto passes = plan_passes(order.size(), job.runs_at_once);
  Announcer announcer(job, order);
  std::atomic<std::size_t> next_pass{0};
  std::atomic<bool> stopped{order.empty() && cancel_seen(job)};
  const auto work = [&] {
    for (std::size_t p; !stopped.load() && (p = next_pass.fetch_add(1)) < passes.size();) {
      if (!extract_batch(job, order, passes[p], announcer)) stopped = true;
    }
  };
  {
    std::vector<std::jthread> helpers;
    const std::size_t runs = std::min<std::size_t>(job.runs_at_once, passes.size());
    for (std::size_t r = 1; r < runs; ++r) helpers.emplace_back(work);
    work();
  }
  job.registry.unregister_job(job.strip.key, job.flag);
  emit_done(job, stopped.load());
}

std::vector<ThumbnailReadyPayload> cached_frames(const Strip& s) {
  std::vector<ThumbnailReadyPayload> found;
  for (std::uint64_t i = 0; i < s.count; ++i) {
    const fs::path frame = s.frame_path(i);
    if (file_exists(frame)) found.push_back({s.key, i, paths::path_text(frame), s.time(i)});
  }
  return found;
}

// A strip someone waits for uses several cores, at most half of them; a prefetch one run.
void spawn(app::CommandContext& ctx, Strip strip, ThumbnailJobKind kind, bool announce) {
  auto flag = ctx.registry.register_job(strip.key, kind);
  const unsigned runs = kind == ThumbnailJobKind::Generation
                            ? std::clamp(usable_cores() / 2, 2u, kMostRunsAtOnce)
                            : 1u;
  strip.frames_from = scrubbing_copy::kept_copy(ctx.app, strip.source).value_or(strip.source);
  Job job{ctx.app, ctx.registry, std::move(strip), std::move(flag), announce, runs};
  boost::asio::post(ctx.runtime.renders, [job = std::move(job)] { run_job(job); });
}

base::Result<ThumbnailStartResult> start_strip(app::CommandContext& ctx, Strip strip) {
  ThumbnailStartResult result{strip.key, strip.count, strip.interval_sec, cached_frames(strip),
                              false};
  result.fully_cached = result.cached_thumbnails.size() == strip.count;
  if (!result.fully_cached) spawn(ctx, std::move(strip), ThumbnailJobKind::Generation, true);
  return result;
}

// The checks shared by the window filmstrip and its prefetch, in their order.
base::Result<Strip> window_strip(app::CommandContext& ctx, const std::string& source,
                                 double start_sec, double end_sec) {
  auto path = examine_source(ctx.app, source);
  if (!path) return path.error();
  if (!(end_sec > start_sec)) return base::fail("Invalid thumbnail window");
  auto key = paths::compute_cache_key(*path);
  if (!key) return key.error();
  auto cache = paths::cache_dir_for_key(ctx.app, *key);
  if (!cache) return cache.error();
  const std::string name = window_dir_name(start_sec, end_sec);
  auto dir = paths::create_cache_subdir(*cache / name);
  if (!dir) return dir.error();
  return Strip{*path,         *dir,      *key + "-" + name,
               kWindowFrames, start_sec, (end_sec - start_sec) / static_cast<double>(kWindowFrames),
               std::nullopt,  {}};
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const ThumbnailReadyPayload& p) {
  out = nlohmann::ordered_json{{"cacheKey", p.cache_key},
                               {"index", p.index},
                               {"path", p.path},
                               {"timestampSec", p.timestamp_sec}};
}

void to_json(nlohmann::ordered_json& out, const ThumbnailStartResult& r) {
  nlohmann::ordered_json cached = nlohmann::ordered_json::array();
  for (const auto& frame : r.cached_thumbnails) cached.push_back(frame);
  out = nlohmann::ordered_json{{"cacheKey", r.cache_key},
                               {"targetCount", r.target_count},
                               {"intervalSec", r.interval_sec},
                               {"cachedThumbnails", std::move(cached)},
                               {"fullyCached", r.fully_cached}};
}

std::string time_argument(double seconds) { return fixed_text(seconds); }

std::string window_dir_name(double start_sec, double end_sec) {
  return "local-" + whole_text(start_sec) + "-" + whole_text(end_sec);
}

std::string preview_file_name(double timestamp_sec) {
  return "preview_" + fixed_text(std::round(timestamp_sec / 0.2) * 0.2 + 0.0, 1) + ".jpg";
}

bool extract_thumbnail_frame(const fs::path& source, const fs::path& output, double seconds,
                             int width, std::chrono::milliseconds limit) {
  auto command = base::sidecar::make_command("ffmpeg");
  if (!command) return false;
  static std::atomic<unsigned long> counter{0};
  const fs::path partial =
      output.parent_path() / (output.filename().native() + "." + std::to_string(::getpid()) + "-" +
                              std::to_string(counter.fetch_add(1)) + ".part.jpg");
  command->args = {"-y",
                   "-ss",
                   time_argument(seconds),
                   "-i",
                   paths::tool_path(source),
                   "-frames:v",
                   "1",
                   "-vf",
                   "scale=" + std::to_string(width) + ":-1",
                   "-q:v",
                   "5",
                   paths::tool_path(partial)};
  const auto run = base::sidecar_timeout::run_with_timeout(*command, limit);
  std::error_code ec;
  // A tool that exits cleanly without writing the frame has not produced it either.
  bool made = run && run->success;
  if (made) {
    fs::rename(partial, output, ec);
    made = !ec;
  }
  if (!made) fs::remove(partial, ec);
  return made;
}

base::Result<ThumbnailStartResult> start_local_thumbnail_generation(
    app::CommandContext& ctx, const std::string& source, double window_start_sec,
    double window_end_sec, std::optional<double> focus_sec) {
  auto strip = window_strip(ctx, source, window_start_sec, window_end_sec);
  if (!strip) return strip.error();
  strip->focus_sec = focus_sec;
  return start_strip(ctx, std::move(strip).value());
}

base::Result<ThumbnailStartResult> start_thumbnail_generation(app::CommandContext& ctx,
                                                              const std::string& source,
                                                              double duration_sec) {
  auto path = examine_source(ctx.app, source);
  if (!path) return path.error();
  if (!(duration_sec > 0)) return base::fail("Unknown duration");
  auto key = paths::compute_cache_key(*path);
  if (!key) return key.error();
  auto dir = paths::cache_dir_for_key(ctx.app, *key);
  if (!dir) return dir.error();
  return start_strip(ctx, Strip{*path,
                                *dir,
                                *key,
                                kSourceFrames,
                                0,
                                duration_sec / static_cast<double>(kSourceFrames),
                                std::nullopt,
                                {}});
}

void prefetch_local_thumbnails(app::CommandContext& ctx, const std::string& source,
                               double window_start_sec, double window_end_sec) {
  auto strip = window_strip(ctx, source, window_start_sec, window_end_sec);
  if (!strip) return;
  strip->key = "prefetch-" + strip->key;
  if (cached_frames(*strip).size() == strip->count) return;
  spawn(ctx, std::move(strip).value(), ThumbnailJobKind::Prefetch, false);
}

void cancel_thumbnail_generation(ThumbnailJobRegistry& registry, const std::string& key) {
  registry.cancel(key);
}

base::Result<std::string> extract_preview_frame(app::CommandContext& ctx, const std::string& source,
                                                double timestamp_sec) {
  auto path = examine_source(ctx.app, source);
  if (!path) return path.error();
  if (!std::isfinite(timestamp_sec) || timestamp_sec < 0) return base::fail("Invalid timestamp");
  auto key = paths::compute_cache_key(*path);
  if (!key) return key.error();
  auto cache = paths::cache_dir_for_key(ctx.app, *key);
  if (!cache) return cache.error();
  auto dir = paths::create_cache_subdir(*cache / "preview");
  if (!dir) return dir.error();
  const double snapped = std::round(timestamp_sec / 0.2) * 0.2;
  const fs::path frame = *dir / preview_file_name(timestamp_sec);
  if (file_exists(frame)) return paths::path_text(frame);
  if (!extract_thumbnail_frame(*path, frame, snapped, kPreviewWidth)) {
    return base::fail("Could not extract preview frame");
  }
  return paths::path_text(frame);
}

void register_commands(app::CommandTable& table) {
  using app::CommandContext;
  using app::Mode;
  namespace arg = app::arg;

  table.add(app::make_command(
      "start_local_thumbnail_generation", Mode::Async,
      [](CommandContext& ctx, std::string source, double start, double end,
         std::optional<double> focus) {
        return start_local_thumbnail_generation(ctx, source, start, end, focus);
      },
      arg::text("source"), arg::number("windowStartSec"), arg::number("windowEndSec"),
      arg::optional(arg::number("focusSec"))));
  table.add(app::make_command(
      "start_thumbnail_generation", Mode::Async,
      [](CommandContext& ctx, std::string source, double duration) {
        return start_thumbnail_generation(ctx, source, duration);
      },
      arg::text("source"), arg::number("durationSec")));
  table.add(app::make_command(
      "prefetch_local_thumbnails", Mode::Async,
      [](CommandContext& ctx, std::string source, double start, double end) -> base::Result<void> {
        prefetch_local_thumbnails(ctx, source, start, end);
        return {};
      },
      arg::text("source"), arg::number("windowStartSec"), arg::number("windowEndSec")));
  table.add(app::make_command(
      "cancel_thumbnail_generation", Mode::Sync,
      [](CommandContext& ctx, std::string key) -> base::Result<void> {
        cancel_thumbnail_generation(ctx.registry, key);
        return {};
      },
      arg::text("cacheKey")));
  table.add(app::make_command(
      "extract_preview_frame", Mode::Async,
      [](CommandContext& ctx, std::string source, double timestamp) {
        return extract_preview_frame(ctx, source, timestamp);
      },
      arg::text("source"), arg::number("timestampSec")));
}

void remove_partial_frames(const fs::path& data_dir) {
  namespace lo = base::leftovers;
  const auto is_partial = [](std::string_view name) {
    constexpr std::string_view suffix = ".part.jpg";
    if (!name.ends_with(suffix)) return false;
    name.remove_suffix(suffix.size());
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const auto run = name.substr(dot + 1);  // "<pid>-<n>"
    const auto dash = run.find('-');
    return dash != std::string_view::npos && lo::is_digits(run.substr(0, dash)) &&
           lo::is_digits(run.substr(dash + 1));
  };
  lo::for_each_directory(data_dir / "thumbnail-cache", [&](const fs::path& key_dir) {
    lo::remove_files(key_dir, is_partial);
    lo::remove_directories(key_dir, is_pass_work_dir);
    lo::for_each_directory(key_dir, [&](const fs::path& sub) {
      lo::remove_files(sub, is_partial);
      lo::remove_directories(sub, is_pass_work_dir);
    });
  });
}

}  // namespace video::thumbnails
