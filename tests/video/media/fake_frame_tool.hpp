#pragma once

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "video/clip_fixtures.hpp"

namespace video_fakes {

namespace fs = std::filesystem;

// An ffmpeg stand-in first on PATH for the life of the object. As a pass (its outputs
// follow "-atomic_writing 1") it writes "pass <k>" for each frame in order, leaves out
// frame `skip`, and at frame `hang` records its pid and sleeps until it is killed; as a
// single-frame run it writes "single" to its last argument. Every pass that starts adds a
// line with its frames' names to the log; any run first waits `first_delay_sec`.
class FakeFrameTool {
 public:
  FakeFrameTool(const fs::path& dir, int skip, int hang, double first_delay_sec = 0)
      : pid_file_(dir / "tool.pid"), log_(dir / "passes.log") {
    const fs::path tools = dir / "tools";
    fs::create_directories(tools);
    std::ofstream script(tools / "ffmpeg");
    script
        << "#!/bin/sh\n"
           "names=; for a in \"$@\"; do case $a in *.jpg) names=\"$names ${a##*/}\";; esac; done\n"
           "case \" $* \" in *' -atomic_writing '*) echo $names >> '"
        << log_.string()
        << "';; esac\n"
           "sleep "
        << first_delay_sec
        << "\n"
           "k=0; pass=no; last=\n"
           "while [ $# -gt 0 ]; do\n"
           "  last=$1\n"
           "  if [ \"$1\" = -atomic_writing ]; then\n"
           "    pass=yes; out=${3#file:}\n"
           "    if [ $k -eq "
        << hang << " ]; then echo $$ >> '" << pid_file_.string()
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

  // Whether a process that hung is still there (false once all were killed and reaped).
  bool hung_process_alive() const {
    std::istringstream pids(clip_fixtures::read_file(pid_file_));
    for (std::string pid; std::getline(pids, pid);) {
      if (!pid.empty() && ::kill(std::stoi(pid), 0) == 0) return true;
    }
    return false;
  }
  bool hung() const { return hung_runs() > 0; }
  std::size_t hung_runs() const { return lines(pid_file_).size(); }

  // Per pass started, the names of its frames in its order, one line per pass.
  std::vector<std::string> passes() const { return lines(log_); }

 private:
  static std::vector<std::string> lines(const fs::path& file) {
    std::istringstream text(clip_fixtures::read_file(file));
    std::vector<std::string> out;
    for (std::string line; std::getline(text, line);) out.push_back(line);
    return out;
  }
  fs::path pid_file_;
  fs::path log_;
  std::string old_path_;
};

}  // namespace video_fakes
