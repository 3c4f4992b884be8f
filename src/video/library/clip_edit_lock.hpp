#pragma once

#include <filesystem>
#include <string>

namespace video::clip {

// Holds one clip for a whole edit that renders from its video and replaces it: a second
// edit of the same clip waits, so it reads the video and record the first one left and
// never puts back a render of an older video. The record writer's own lock is separate,
// so short record edits never wait behind a render.
class ClipEditLock {
 public:
  explicit ClipEditLock(const std::filesystem::path& clip_dir);
  ~ClipEditLock();
  ClipEditLock(const ClipEditLock&) = delete;
  ClipEditLock& operator=(const ClipEditLock&) = delete;

 private:
  std::string key_;
};

}  // namespace video::clip
