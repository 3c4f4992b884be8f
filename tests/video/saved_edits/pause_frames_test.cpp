// Every picture of a saved clip around its pauses, read back by the frame number each
// source frame carries: the paused frame is held with its drawing, the footage goes on
// with the next frame, and no plain copy of the paused frame plays after its freeze, on
// either road that bakes a pause and after the edits that change or remove one.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "composition/command_table.hpp"
#include "support/fake_app.hpp"
#include "video/render_media.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace render_media;
using testing_support::TestShell;

const app::CommandTable& table() {
  static const app::CommandTable commands = composition::build_command_table();
  return commands;
}

// 12 s at 25 fps, 160x120: each frame's number as a ten-stripe barcode in the top half, a
// dark bottom half, and a tone under it.
fs::path numbered_source(const fs::path& dir) {
  const auto out = dir / "numbered.mp4";
  ffmpeg({"-f", "lavfi", "-i", numbered_pictures(12), "-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=48000:duration=12", "-c:v", "libx264", "-preset",
          "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", out.string()});
  return out;
}

// An opaque white box where `inside` holds, elsewhere transparent.
std::string box_frame(const fs::path& dir, const std::string& name, const std::string& inside) {
  const auto png = dir / name;
  ffmpeg({"-f", "lavfi", "-i", "color=c=black@0:s=160x120,format=rgba", "-vf",
          "geq=r=255:g=255:b=255:a='if(" + inside + ",255,0)'", "-frames:v", "1", png.string()});
  return base64(read_bytes(png));
}

// The drawing: a box in the bottom-left corner.
std::string drawing_frame(const fs::path& dir) {
  return box_frame(dir, "box.png", "lt(X,40)*gt(Y,80)");
}

// A tracked player's mark: a box in the bottom-right corner, where no frame is read.
std::string tracking_frame(const fs::path& dir) {
  return box_frame(dir, "ring.png", "gt(X,120)*gt(Y,80)");
}

// What one picture shows: the source frame it comes from and whether the drawing is on it.
struct Shown {
  int frame = 0;
  bool drawn = false;
  bool operator==(const Shown&) const = default;
};

std::vector<Shown> shown_frames(const fs::path& clip) {
  std::vector<Shown> shown;
  for (const auto& grey : every_grey_picture(clip)) {
    shown.push_back({picture_number(grey), static_cast<unsigned char>(grey[20 * 32 + 3]) > 128});
  }
  return shown;
}

// A pause as the clip should hold it, in clip frames: the frame at `at` held for `frames`
// pictures, and once more as the first picture after them (the moment the footage goes on
// from), all with the drawing when `drawn`.
struct Held {
  int at = 0;
  int frames = 0;
  bool drawn = true;
};

// The pictures of a clip of `total` frames that starts at source frame `first`, with its
// pauses in order; `left_out` names a picture that is not there.
std::vector<Shown> expected_frames(int first, int total, const std::vector<Held>& pauses,
                                   int left_out = -1) {
  std::vector<Shown> out;
  for (int i = 0; i < total; ++i) {
    int shift = 0;
    Shown s{-1, false};
    for (const auto& p : pauses) {
      if (i < p.at) break;
      if (i <= p.at + p.frames) {
        s = {first + p.at - shift, p.drawn};
        break;
      }
      shift += p.frames;
    }
    if (s.frame < 0) s = {first + i - shift, false};
    out.push_back(s);
  }
  if (left_out >= 0 && left_out < total) out.erase(out.begin() + left_out);
  return out;
}

// The pictures as runs: "25..74 75d*26 76..174" (a run of following frames, a frame held).
std::string describe(const std::vector<Shown>& frames) {
  std::string text;
  for (size_t i = 0; i < frames.size();) {
    size_t j = i + 1;
    const bool held = j < frames.size() && frames[j] == frames[i];
    while (j < frames.size() && (held ? frames[j] == frames[i]
                                      : frames[j].drawn == frames[i].drawn &&
                                            frames[j].frame == frames[j - 1].frame + 1)) {
      ++j;
    }
    const std::string mark = frames[i].drawn ? "d" : "";
    text += std::to_string(frames[i].frame) + mark;
    if (held) text += "*" + std::to_string(j - i);
    if (!held && j - i > 1) text += ".." + std::to_string(frames[j - 1].frame) + mark;
    text += " ";
    i = j;
  }
  return text;
}

void expect_frames(const fs::path& clip, const std::vector<Shown>& wanted) {
  const auto got = shown_frames(clip);
  EXPECT_TRUE(got == wanted) << " got:    " << describe(got) << "\n wanted: " << describe(wanted);
}

// A clip of source [1, 7) with its main pause at source 3 (clip second 2) and the steps
// that follow its save.
struct Shell {
  TestShell shell;
  std::string box = drawing_frame(shell.dir.path());
  fs::path clip;
  std::string id;

  json overlay(int frames) const {
    return {{"overlayFramesPngBase64", std::vector<std::string>(frames, box)},
            {"overlayFps", 12},
            {"overlayWidth", 160},
            {"overlayHeight", 120}};
  }
  void save(double freeze, bool drawn, bool tracked = false) {
    json args{{"source", numbered_source(shell.dir.path()).string()},
              {"sourceDisplayName", "numbered.mp4"},
              {"clipName", "Numbered"},
              {"startSec", 1},
              {"endSec", 7},
              {"pausePointSec", 3},
              {"createdAt", "2026-05-01T10:00:00.000Z"},
              {"locationType", "workspace"},
              {"freezeDurationSec", freeze}};
    if (drawn) {
      args["drawing"] = overlay(static_cast<int>(freeze * 12));
      args["drawing"]["drawingPointSec"] = 2;  // clip seconds
    }
    if (tracked) {
      // Rings from clip second 1 to 4, around the pause.
      args["tracking"] = {{"overlayFramesPngBase64",
                           std::vector<std::string>(75, tracking_frame(shell.dir.path()))},
                          {"overlayFps", 25},
                          {"overlayWidth", 160},
                          {"overlayHeight", 120},
                          {"trackingPointSec", 1}};
    }
    const auto answer = shell.call(table(), "save_clip", args);
    ASSERT_TRUE(answer.resolved) << answer.value.dump();
    clip = answer.value["filePath"].get<std::string>();
    id = answer.value["clipId"];
  }
  void call(const std::string& name, json args) {
    args["clipId"] = id;
    const auto answer = shell.call(table(), name, args);
    ASSERT_TRUE(answer.resolved) << name << ": " << answer.value.dump();
  }
  void draw_at(double point) {
    auto args = overlay(36);
    args["drawingPointSec"] = point;
    args["updatedAt"] = "2026-05-02T09:30:00.000Z";
    call("save_clip_drawing", args);
  }
};

struct Road {
  const char* name;
  std::function<void(Shell&)> steps;
  std::vector<Shown> wanted;
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

class PauseFrames : public ::testing::TestWithParam<Road> {};

TEST_P(PauseFrames, ThePausedFrameNeverPlaysAgainWithoutItsDrawing) {
  Shell s;
  GetParam().steps(s);
  if (HasFatalFailure()) return;
  expect_frames(s.clip, GetParam().wanted);
}

// The clip starts at source frame 25; its main pause holds source frame 75 at clip frame 50.
INSTANTIATE_TEST_SUITE_P(
    Roads, PauseFrames,
    ::testing::Values(
        Road{"new_clip", [](Shell& s) { s.save(1, true); }, expected_frames(25, 175, {{50, 25}})},
        // The tracked picture is cut at the pause and laid around it.
        Road{"new_tracked_clip", [](Shell& s) { s.save(1, true, true); },
             expected_frames(25, 175, {{50, 25}})},
        // A new pause at clip second 5 (source frame 125), 3 s long.
        Road{"drawing_on_a_saved_clip",
             [](Shell& s) {
               s.save(1, true);
               s.draw_at(5.0);
             },
             expected_frames(25, 250, {{50, 25}, {125, 75}})},
        // The plain pause of a clip saved without a drawing gets one, the picture after
        // its freeze included.
        Road{"drawing_on_a_saved_pause",
             [](Shell& s) {
               s.save(1, false);
               s.draw_at(2.0);
             },
             expected_frames(25, 175, {{50, 25}})},
        Road{"pause_made_longer",
             [](Shell& s) {
               s.save(1, true);
               s.call("extend_drawing_event",
                      {{"eventTimestampSec", 2}, {"oldDurationSec", 1}, {"newDurationSec", 3}});
             },
             expected_frames(25, 225, {{50, 75}})},
        Road{"pause_made_shorter",
             [](Shell& s) {
               s.save(3, true);
               s.call("extend_drawing_event",
                      {{"eventTimestampSec", 2}, {"oldDurationSec", 3}, {"newDurationSec", 1}});
             },
             expected_frames(25, 175, {{50, 25}})},
        // The footage closes up; the drawn picture after the freeze goes with it, and no
        // picture stands in for it twice.
        Road{"pause_deleted",
             [](Shell& s) {
               s.save(1, true);
               s.call("delete_drawing_event", {{"eventTimestampSec", 2}, {"durationSec", 1}});
             },
             expected_frames(25, 150, {}, 50)},
        // Without drawings the freeze's own picture is the paused frame as it played.
        Road{"plain_pause_deleted",
             [](Shell& s) {
               s.save(1, false);
               s.call("delete_drawing_event", {{"eventTimestampSec", 2}, {"durationSec", 1}});
             },
             expected_frames(25, 150, {})},
        Road{"drawn_pause_deleted",
             [](Shell& s) {
               s.save(1, true);
               s.draw_at(5.0);
               s.call("delete_drawing_event", {{"eventTimestampSec", 5}, {"durationSec", 3}});
             },
             expected_frames(25, 175, {{50, 25}}, 125)},
        // A pause drawn on the picture right after the main one's freeze: that picture is
        // its own, so the main pause goes without a stand-in.
        Road{"pause_deleted_before_the_next",
             [](Shell& s) {
               s.save(1, true);
               s.draw_at(3.0);
               s.call("delete_drawing_event", {{"eventTimestampSec", 2}, {"durationSec", 1}});
             },
             expected_frames(25, 225, {{50, 75}})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
