// A saved clip edited again and again through its commands, read back after every step as
// a viewer would meet it: the sharp sound at its start as loud as in the source, every
// pause silent, no picture of the footage shown twice outside a pause, and the index of
// the file ahead of its media so that a player can start before it has all of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "composition/command_table.hpp"
#include "support/fake_app.hpp"
#include "video/library/clip_export.hpp"
#include "video/saved_edits/clip_edit_media.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace render_media;
using testing_support::TestShell;

const app::CommandTable& table() {
  static const app::CommandTable commands = composition::build_command_table();
  return commands;
}

// 16 s at 25 fps, 160x120, each frame's number as a ten-stripe barcode in the top half.
// Silent for its first second; then, all at once, a loud 1.5 kHz burst dying away within
// a few hundredths of a second over a 440 Hz tone that goes on to the end, at its crest
// on every whole second (where the pauses begin and end).
constexpr double kOnsetSec = 1.0;
fs::path onset_source(const fs::path& dir) {
  const auto out = dir / "onset.mp4";
  ffmpeg({"-f", "lavfi", "-i", numbered_pictures(16), "-f", "lavfi", "-i",
          "aevalsrc='gte(t,1)*(0.2*cos(2*PI*440*t)+0.45*exp(-(t-1)/0.01)*cos(2*PI*1500*(t-1)))':"
          "s=48000:c=stereo:d=16",
          "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a",
          "192k", out.string()});
  return out;
}

// Every sample of the file's sound, both channels, decoded from its start (a seek would
// decode the first packets after it without the ones they overlap with).
struct Sound {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;

  // The loudest sample of [from, to), as a fraction of full scale.
  double peak(double from, double to) const {
    const auto at = [&](double t) {
      return std::clamp<std::size_t>(static_cast<std::size_t>(std::max(t, 0.0) * rate) * channels,
                                     0, samples.size());
    };
    double loudest = 0;
    for (std::size_t i = at(from); i < at(to); ++i) {
      loudest = std::max(loudest, static_cast<double>(std::abs(samples[i])));
    }
    return loudest;
  }
};

Sound sound_of(const fs::path& file) {
  Sound s;
  s.rate = std::stoi(stream_value(file, "a:0", "sample_rate"));
  s.channels = std::stoi(stream_value(file, "a:0", "channels"));
  const auto o = run_tool("ffmpeg", {"-v", "error", "-i", file.string(), "-vn", "-f", "f32le",
                                     "-acodec", "pcm_f32le", "-"});
  s.samples.resize(o.out.size() / 4);
  std::memcpy(s.samples.data(), o.out.data(), s.samples.size() * 4);
  return s;
}

// The source frame number each picture shows.
std::vector<int> frame_numbers(const fs::path& clip) {
  std::vector<int> numbers;
  for (const auto& grey : every_grey_picture(clip)) numbers.push_back(picture_number(grey));
  return numbers;
}

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> top_level_boxes(const fs::path& file) {
  const std::string bytes = read_bytes(file);
  std::vector<std::string> boxes;
  std::uint64_t at = 0;
  while (at + 8 <= bytes.size()) {
    auto byte = [&](std::uint64_t i) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    std::uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    boxes.push_back(bytes.substr(at + 4, 4));
    if (size == 1 && at + 16 <= bytes.size()) {
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | byte(i);
    } else if (size == 0) {
      size = bytes.size() - at;
    }
    if (size < 8) break;
    at += size;
  }
  return boxes;
}

void expect_index_first(const fs::path& file, const std::string& what) {
  const auto boxes = top_level_boxes(file);
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  std::string order;
  for (const auto& b : boxes) order += b + " ";
  ASSERT_FALSE(boxes.empty()) << what;
  EXPECT_EQ(boxes.front(), "ftyp") << what << ": " << order;
  EXPECT_TRUE(moov != boxes.end() && mdat != boxes.end() && moov < mdat) << what << ": " << order;
}

// The clip's pauses from its record: [start, start + length) in clip seconds.
struct Pause {
  double start = 0, length = 0;
};
std::vector<Pause> pauses_of(const json& meta) {
  std::vector<Pause> pauses;
  if (meta["freezeDurationSec"].get<double>() > 0) {
    pauses.push_back(
        {meta["clipPausePointSec"].get<double>(), meta["freezeDurationSec"].get<double>()});
  }
  for (const auto& event : meta["drawingEvents"]) {
    if (event["freezeDurationSec"].get<double>() > 0) {
      pauses.push_back(
          {event["timestampSec"].get<double>(), event["freezeDurationSec"].get<double>()});
    }
  }
  return pauses;
}

// A box in the bottom-left corner, the drawing of a new pause.
std::string drawing_frame(const fs::path& dir) {
  const auto png = dir / "box.png";
  ffmpeg({"-f", "lavfi", "-i", "color=c=black@0:s=160x120,format=rgba", "-vf",
          "geq=r=255:g=255:b=255:a='if(lt(X,40)*gt(Y,80),255,0)'", "-frames:v", "1", png.string()});
  return base64(read_bytes(png));
}

struct Step {
  const char* name;
  const char* command;
  json args;
};

TEST(EditsInARow, SoundPicturesAndIndexHoldAfterEveryEdit) {
  TestShell shell;
  const auto source = onset_source(shell.dir.path());
  const double source_peak = sound_of(source).peak(kOnsetSec, kOnsetSec + 0.02);
  ASSERT_GT(source_peak, 0.5);

  // Source [1, 9) with its main pause of 3 s at clip second 2: 11 s.
  const auto saved = shell.call(table(), "save_clip",
                                {{"source", source.string()},
                                 {"sourceDisplayName", "onset.mp4"},
                                 {"clipName", "Onset"},
                                 {"startSec", kOnsetSec},
                                 {"endSec", 9},
                                 {"pausePointSec", 3},
                                 {"createdAt", "2026-05-01T10:00:00.000Z"},
                                 {"locationType", "workspace"},
                                 {"freezeDurationSec", 3}});
  ASSERT_TRUE(saved.resolved) << saved.value.dump();
  const fs::path clip = saved.value["filePath"].get<std::string>();
  const std::string id = saved.value["clipId"];

  const std::vector<Step> steps{
      {"save", nullptr, {}},
      // 3 s to 5 s: its first 2 s once, then its last second over and over.
      {"pause_lengthened",
       "extend_drawing_event",
       {{"eventTimestampSec", 2}, {"oldDurationSec", 3}, {"newDurationSec", 5}}},
      // A new 3 s pause in the footage at clip second 9 (source 5).
      {"drawing_in_the_footage",
       "save_clip_drawing",
       {{"drawingPointSec", 9},
        {"overlayFramesPngBase64", std::vector<std::string>(36, drawing_frame(shell.dir.path()))},
        {"overlayFps", 12},
        {"overlayWidth", 160},
        {"overlayHeight", 120},
        {"updatedAt", "2026-05-02T09:30:00.000Z"}}},
      {"pause_shortened",
       "extend_drawing_event",
       {{"eventTimestampSec", 9}, {"oldDurationSec", 3}, {"newDurationSec", 1.5}}},
      {"narration_after_the_pauses",
       "attach_standalone_narration",
       {{"narrationId", nullptr},
        {"startSec", 11},
        {"voiceAudioBase64",
         clip_edit_media::recording_base64(shell.dir.path(), "voice.m4a", 1.5)}}},
      {"main_pause_deleted",
       "delete_drawing_event",
       {{"eventTimestampSec", 2}, {"durationSec", 5}}},
      // The drawn pause, moved 5 s earlier with the main one gone.
      {"drawn_pause_deleted",
       "delete_drawing_event",
       {{"eventTimestampSec", 4}, {"durationSec", 1.5}}},
  };
  for (const auto& step : steps) {
    if (step.command != nullptr) {
      json args = step.args;
      args["clipId"] = id;
      const auto answer = shell.call(table(), step.command, args);
      ASSERT_TRUE(answer.resolved) << step.name << ": " << answer.value.dump();
    }
    const auto sound = sound_of(clip);
    const auto pauses = pauses_of(clip_edit_media::meta_of(clip.parent_path()));

    // Decibels against the source, for the onset; the codec may round it a little.
    const double onset = sound.peak(0, 0.02);
    EXPECT_LT(std::abs(20 * std::log10(onset / source_peak)), 1.0)
        << step.name << ": onset peak " << onset << " against the source's " << source_peak;

    // Away from its edges (where the codec smears the footage's sound into it) a pause
    // has no sound above -60 dBFS.
    for (const auto& p : pauses) {
      const double loudest = sound.peak(p.start + 0.06, p.start + p.length - 0.06);
      EXPECT_LT(loudest, 0.001) << step.name << ": the pause at " << p.start << " has "
                                << 20 * std::log10(loudest) << " dBFS";
    }

    // The footage never goes back, and a picture shows again only in a pause: its held
    // frame and the one picture after it that holds it over the frame the footage goes
    // on from.
    const auto numbers = frame_numbers(clip);
    ASSERT_GT(numbers.size(), 150u) << step.name;
    for (std::size_t k = 1; k < numbers.size(); ++k) {
      const double t = static_cast<double>(k) / 25;
      const bool in_pause = std::any_of(pauses.begin(), pauses.end(), [&](const Pause& p) {
        return t > p.start && t < p.start + p.length + 0.06;
      });
      EXPECT_GE(numbers[k], numbers[k - 1]) << step.name << ": picture " << k;
      EXPECT_TRUE(numbers[k] != numbers[k - 1] || in_pause)
          << step.name << ": picture " << k << " (clip second " << t << ") repeats frame "
          << numbers[k];
    }

    expect_index_first(clip, step.name);
  }

  const auto out = shell.dir.path() / "shared";
  fs::create_directories(out);
  // The file the save dialog returned.
  shell.app.chosen.allow_save_file(out / "Onset.mp4");
  ASSERT_TRUE(video::clip::export_clip(shell.app, clip, out / "Onset.mp4"));
  expect_index_first(out / "Onset.mp4", "export");
}

}  // namespace
