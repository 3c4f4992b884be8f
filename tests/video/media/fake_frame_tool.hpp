#pragma once

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "video/clip_fixtures.hpp"

namespace video_fakes {

namespace fs = std::filesystem;

// An ffmpeg stand-in first on PATH for the life of the object. As a pass (its outputs
// follow "-atomic_writing 1") it writes "pass <k>" for each frame in order, leaves out
// frame `skip`, and at frame `hang` records its pid and sleeps until it is killed; as a
// single-frame run it writes "single" to its last argument.
class FakeFrameTool {
 public:
  FakeFrameTool(const fs::path& dir, int skip, int hang) : pid_file_(dir / "tool.pid") {
    const fs::path tools = dir / "tools";
    fs::create_directories(tools);
    std::ofstream script(tools / "ffmpeg");
    script << "#!/bin/sh\n"
              "k=0; pass=no; last=\n"
              "while [ $# -gt 0 ]; do\n"
              "  last=$1\n"
              "  if [ \"$1\" = -atomic_writing ]; then\n"
              "    pass=yes; out=${3#file:}\n"
              "    if [ $k -eq "
           << hang << " ]; then echo $$ > '" << pid_file_.string()
           << "'; exec sleep 30; fi\n"
              "    if [ $k -ne "
           << skip
           << " ]; then echo \"pass $k\" > \"$out.tmp\"; mv \"$out.tmp\" \"$out\"; fi\n"
              "    k=$((k+1)); sleep 0.05; shift 2\n"
              "  fi\n"
              "  shift\n"
              "done\n"
              "[ $pass = no ] && echo single > \"${last#file:}\"\n"
              "exit 0\n";
    script.close();
    fs::permissions(tools / "ffmpeg", fs::perms::owner_all);
    old_path_ = std::getenv("PATH");
    ::setenv("PATH", (tools.string() + ":" + old_path_).c_str(), 1);
  }
  ~FakeFrameTool() { ::setenv("PATH", old_path_.c_str(), 1); }

  // Whether the process that hung is still there (false once it was killed and reaped).
  bool hung_process_alive() const {
    const std::string pid = clip_fixtures::read_file(pid_file_);
    return !pid.empty() && ::kill(std::stoi(pid), 0) == 0;
  }
  bool hung() const { return fs::exists(pid_file_); }

 private:
  fs::path pid_file_;
  std::string old_path_;
};

}  // namespace video_fakes
