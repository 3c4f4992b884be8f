#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace video::thumbnails {

// One frame of a pass: where it goes and when it is taken.
struct PassFrame {
  std::filesystem::path output;
  double seconds = 0;
};

struct PassOutcome {
  std::vector<bool> placed;   // per frame: its file is in place
  std::size_t announced = 0;  // frames [0, announced) were handed to `ready` during the run
  bool cancelled = false;     // the run was killed on the cancel flag
};

// Extracts several frames, all in one directory, with one ffmpeg run: every frame has its
// own input with the seek placed before it, so each is the frame a single-frame run gives,
// without paying a process and its decoder set-up per frame. The tool writes each frame
// whole under a temporary name in a work directory beside the outputs; the frame is moved
// to its output as soon as it is there, and `ready(k)` is called in frame order once frames
// 0 to k are all in place. The run is killed as soon as `cancel` is set, or when no frame
// has appeared for `stall_limit` (the first, which waits for every input to open, has that
// for each frame). Frames the run did not make are left to the caller.
PassOutcome extract_frames_in_one_pass(const std::filesystem::path& source,
                                       const std::vector<PassFrame>& frames, int width,
                                       const std::atomic<bool>& cancel,
                                       const std::function<void(std::size_t)>& ready,
                                       std::chrono::milliseconds stall_limit);

// "thumb-pass.<pid>-<n>.part": the work directory of a pass.
bool is_pass_work_dir(std::string_view name);

}  // namespace video::thumbnails
