#include "video/media/thumbnail_pass.hpp"

#include <unistd.h>

#include <stop_token>
#include <string>
#include <system_error>

#include "base/leftovers.hpp"
#include "base/sidecar.hpp"
#include "video/media/thumbnails.hpp"
#include "video/render/media_paths.hpp"

namespace video::thumbnails {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kWorkPrefix = "thumb-pass.";
constexpr std::string_view kWorkSuffix = ".part";

// Every input has a decoder of its own for the whole run: two threads each keeps the
// run's memory and thread count modest and, measured, is as fast as more.
constexpr const char* kDecoderThreads = "2";

// The pass's own directory, removed with whatever the tool left in it.
class WorkDir {
 public:
  explicit WorkDir(const fs::path& beside) {
    static std::atomic<unsigned long> counter{0};
    path_ = beside / (std::string(kWorkPrefix) + std::to_string(::getpid()) + "-" +
                      std::to_string(counter.fetch_add(1)) + std::string(kWorkSuffix));
    std::error_code ec;
    made_ = fs::create_directory(path_, ec);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  ~WorkDir() {
    std::error_code ec;
    if (made_) fs::remove_all(path_, ec);
  }
  bool made() const { return made_; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool made_ = false;
};

// The image muxer takes each name as it is (no "%d" pattern, whatever the data directory is
// called), writes the frame to "<name>.tmp" and renames it when complete, so a frame under
// its own name in the work directory is whole.
std::vector<std::string> pass_arguments(const fs::path& source,
                                        const std::vector<PassFrame>& frames, const fs::path& work,
                                        int width) {
  std::vector<std::string> args{"-v", "error", "-y"};
  for (const PassFrame& frame : frames) {
    args.insert(args.end(), {"-threads", kDecoderThreads, "-ss", time_argument(frame.seconds), "-i",
                             paths::tool_path(source)});
  }
  for (std::size_t k = 0; k < frames.size(); ++k) {
    args.insert(args.end(),
                {"-map", std::to_string(k) + ":V:0", "-frames:v", "1", "-vf",
                 "scale=" + std::to_string(width) + ":-1", "-q:v", "5", "-update", "1",
                 "-atomic_writing", "1", paths::tool_path(work / frames[k].output.filename())});
  }
  return args;
}

}  // namespace

PassOutcome extract_frames_in_one_pass(const fs::path& source, const std::vector<PassFrame>& frames,
                                       int width, const std::atomic<bool>& cancel,
                                       const std::function<void(std::size_t)>& ready,
                                       std::chrono::milliseconds stall_limit) {
  PassOutcome outcome;
  outcome.placed.assign(frames.size(), false);
  if (frames.empty()) return outcome;
  auto command = base::sidecar::make_command("ffmpeg");
  if (!command) return outcome;
  const WorkDir work(frames.front().output.parent_path());
  if (!work.made()) return outcome;
  command->args = pass_arguments(source, frames, work.path(), width);

  // The tool opens every input before it writes the first frame, so that one may take as
  // long as a single run of each.
  auto last_frame_at = Clock::now() + stall_limit * static_cast<long>(frames.size() - 1);
  const auto collect = [&] {
    for (std::size_t k = 0; k < frames.size(); ++k) {
      if (outcome.placed[k]) continue;
      std::error_code ec;
      fs::rename(work.path() / frames[k].output.filename(), frames[k].output, ec);
      if (ec) continue;
      outcome.placed[k] = true;
      last_frame_at = Clock::now();
    }
  };
  std::stop_source stop;
  const auto watch = [&] {
    collect();
    while (!outcome.cancelled && outcome.announced < frames.size() &&
           outcome.placed[outcome.announced]) {
      ready(outcome.announced++);
    }
    if (cancel.load(std::memory_order_acquire)) {
      outcome.cancelled = true;
      stop.request_stop();
    } else if (Clock::now() - last_frame_at > stall_limit) {
      stop.request_stop();
    }
  };
  (void)base::sidecar::run(*command, std::nullopt, stop.get_token(), watch);
  // Frames written just before the tool ended stay in the cache even when not announced.
  collect();
  return outcome;
}

bool is_pass_work_dir(std::string_view name) {
  return base::leftovers::has_form(name, kWorkPrefix, kWorkSuffix, [](std::string_view run) {
    const auto dash = run.find('-');
    return dash != std::string_view::npos && base::leftovers::is_digits(run.substr(0, dash)) &&
           base::leftovers::is_digits(run.substr(dash + 1));
  });
}

}  // namespace video::thumbnails
