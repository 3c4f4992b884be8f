// Kills a real run of each command that edits a saved clip (and of save_clip) at random
// moments, runs the start-up clean-up, and checks that every clip's video and record
// still agree. QUORVANE_CLIP_EDIT_KILLS sets how many kills (default 12; the script
// tests/video/saved_edits/clip_edit_kills.sh runs 1,000).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "video/library/clip_metadata.hpp"
#include "video/library/edit_journal.hpp"
#include "video/library/unfinished_work.hpp"
#include "video/saved_edits/clip_edit_media.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace clip_edit_media;
using nlohmann::json;
using testing_support::TempDir;
using testing_support::TestShell;
using Clock = std::chrono::steady_clock;

struct Edit {
  std::string command;
  json args;
};

// The saved clip every round starts from (moving [0, 3), main pause [3, 6), moving
// [6, 9)) and the requests of the six commands.
struct KillFixture {
  TestShell shell;
  fs::path clip_dir;
  fs::path source;
  std::vector<Edit> edits;
};

const KillFixture& fixture() {
  static const std::unique_ptr<KillFixture> f = [] {
    auto k = std::make_unique<KillFixture>();
    const auto table = composition::build_command_table();
    k->clip_dir = save_clip(k->shell, table, {{8, "160x120", true}, 1, 7, 4, 3});
    k->source = k->shell.dir.path() / "source.mp4";
    const std::string id = k->clip_dir.filename();
    const auto voice = recording_base64(k->shell.dir.path(), "voice.mp4", 2);
    const auto box = render_media::read_bytes(
        render_media::make_box_png(k->shell.dir.path(), "box.png", 0, 255, 0));
    k->edits = {
        {"save_clip",
         {{"source", k->source.string()},
          {"sourceDisplayName", "match.mp4"},
          {"clipName", "Clip 2"},
          {"startSec", 1},
          {"endSec", 7},
          {"pausePointSec", 4},
          {"createdAt", "2026-05-01T10:00:00.000Z"},
          {"locationType", "workspace"},
          {"locationId", nullptr},
          {"freezeDurationSec", 3}}},
        {"attach_standalone_narration",
         {{"clipId", id},
          {"narrationId", nullptr},
          {"startSec", 0.5},
          {"voiceAudioBase64", voice}}},
        {"attach_voice_to_drawing_event",
         {{"clipId", id},
          {"eventTimestampSec", 3},
          {"eventDurationSec", 3},
          {"voiceAudioBase64", voice},
          {"syncMode", "kept"}}},
        {"save_clip_drawing",
         {{"clipId", id},
          {"drawingPointSec", 7.5},
          {"overlayFramesPngBase64", std::vector<std::string>(12, render_media::base64(box))},
          {"overlayFps", 12},
          {"overlayWidth", 160},
          {"overlayHeight", 120},
          {"updatedAt", "2026-05-02T09:30:00.000Z"}}},
        {"extend_drawing_event",
         {{"clipId", id}, {"eventTimestampSec", 3}, {"oldDurationSec", 3}, {"newDurationSec", 5}}},
        {"delete_drawing_event", {{"clipId", id}, {"eventTimestampSec", 3}, {"durationSec", 3}}}};
    return k;
  }();
  return *f;
}

// One run of the runner on its own copy of the library.
struct Round {
  TempDir dir;
  fs::path data = dir.path() / "data";
  fs::path clips = data / "Library" / "Clips";
  fs::path clip_dir;
  pid_t pid = -1;

  explicit Round(const Edit& edit) {
    fs::create_directories(clips);
    clip_dir = clips / fixture().clip_dir.filename();
    fs::copy(fixture().clip_dir, clip_dir);
    const auto args = dir.path() / "args.json";
    std::ofstream(args) << edit.args.dump();
    const std::string runner = QUORVANE_CLIP_EDIT_RUNNER;
    std::vector<std::string> argv{runner, data.string(), edit.command, args.string()};
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    EXPECT_EQ(posix_spawn(&pid, runner.c_str(), &actions, nullptr, raw.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  // The runner's exit status, or -1 when it was killed.
  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Round() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      wait();
    }
  }
};

// Why a clip directory is torn, or "" when its video and record agree.
std::string torn(const fs::path& clip_dir) {
  for (const auto& e : fs::directory_iterator(clip_dir)) {
    const std::string name = e.path().filename();
    if (name.ends_with(".previous") || name == video::clip::kEditJournal) {
      return name + " left";
    }
  }
  auto meta = video::clip::parse_clip_metadata(render_media::read_bytes(clip_dir / "meta.json"));
  if (!meta) return "unreadable record";
  const auto probed =
      render_media::run_tool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                         "csv=p=0", (clip_dir / "clip.mp4").string()});
  if (probed.out.empty()) return "unreadable video";
  const double seconds = std::stod(probed.out);
  if (std::abs(seconds - meta->duration_sec) > 0.15) {
    return "record " + std::to_string(meta->duration_sec) + " s, video " + std::to_string(seconds) +
           " s";
  }
  auto voiced = [&](const std::optional<video::clip::VoiceTake>& take) {
    return !take || fs::exists(clip_dir / take->asset_ref);
  };
  if (!voiced(meta->main_pause_voice)) return "voice take missing";
  for (const auto& n : meta->moving_video_narrations) {
    if (!fs::exists(clip_dir / n.asset_ref)) return "narration missing";
  }
  return "";
}

int kills_wanted() {
  const char* text = std::getenv("QUORVANE_CLIP_EDIT_KILLS");
  return text ? std::max(1, std::atoi(text)) : 12;
}

TEST(ClipEditKills, NoKillLeavesAClipWhoseVideoAndRecordDisagree) {
  const auto& f = fixture();
  ASSERT_FALSE(f.clip_dir.empty());
  ASSERT_EQ(torn(f.clip_dir), "");

  // Each command once to its end: it works, and how long it takes sets the kill times.
  std::vector<double> seconds;
  for (const auto& edit : f.edits) {
    SCOPED_TRACE(edit.command);
    const auto started = Clock::now();
    Round round(edit);
    ASSERT_EQ(round.wait(), 0);
    seconds.push_back(std::chrono::duration<double>(Clock::now() - started).count());
    video::clip::remove_unfinished_work(round.data);
    for (const auto& e : fs::directory_iterator(round.clips)) EXPECT_EQ(torn(e.path()), "");
  }

  std::mt19937 random(std::random_device{}());
  const int wanted = kills_wanted();
  int torn_clips = 0, in_swap = 0, finished = 0;
  for (int i = 0; i < wanted; ++i) {
    const auto& edit = f.edits[i % f.edits.size()];
    const double length = seconds[i % f.edits.size()];
    Round round(edit);
    // Half the kills anywhere in the run, half in the swap: a few milliseconds after the
    // new video's copy appears beside the clip's.
    // Every other round of the six commands kills in the swap, so each command gets both.
    const bool at_swap = (i / f.edits.size()) % 2 == 1 && edit.command != "save_clip";
    if (at_swap) {
      const auto copy = round.clip_dir / "clip.mp4.tmp";
      const auto limit = Clock::now() + std::chrono::duration<double>(4 * length + 5);
      while (!fs::exists(copy) && Clock::now() < limit) std::this_thread::yield();
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(random)));
    } else {
      std::this_thread::sleep_for(std::chrono::duration<double>(
          std::uniform_real_distribution<double>(0, 1.1 * length)(random)));
    }
    ::kill(round.pid, SIGKILL);
    const bool ran_out = round.wait() != -1;
    const bool noted = fs::exists(round.clip_dir / video::clip::kEditJournal);
    finished += ran_out;
    in_swap += noted;
    video::clip::remove_unfinished_work(round.data);
    std::string whole = "whole";
    for (const auto& e : fs::directory_iterator(round.clips)) {
      if (!fs::is_directory(e.path())) continue;
      const auto why = torn(e.path());
      if (!why.empty()) {
        ++torn_clips;
        whole = "TORN " + why;
        ADD_FAILURE() << edit.command << " kill " << i << ": " << why;
      }
    }
    // One line a kill, so a long run can be read while it goes.
    std::cout << "kill " << i << " " << edit.command << (at_swap ? " at-swap" : " anywhere")
              << (noted ? " in-swap" : "") << (ran_out ? " finished" : "") << " " << whole
              << std::endl;
  }
  std::cout << wanted << " kills over " << f.edits.size() << " commands: " << torn_clips
            << " torn clips; " << in_swap << " kills between the swap and the kept record, "
            << finished << " runs finished before their kill\n";
  EXPECT_EQ(torn_clips, 0);
}

}  // namespace
