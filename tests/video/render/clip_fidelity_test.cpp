// What a viewer of a saved clip sees and hears, read back from the file: picture and sound
// in step at every join, each output frame the source frame nearest in time, and the
// drawing's colours and the held still true to the moving picture around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

json overlay(const fs::path& png, int count, double fps, const char* point_key, double point,
             int width, int height) {
  return json{{point_key, point},
              {"overlayFramesPngBase64", std::vector<std::string>(count, base64(read_bytes(png)))},
              {"overlayFps", fps},
              {"overlayWidth", width},
              {"overlayHeight", height}};
}

json save_args(const fs::path& source, double start, double end, double pause, double freeze) {
  return json{{"source", source.string()},
              {"sourceDisplayName", source.filename().string()},
              {"clipName", "Clip"},
              {"startSec", start},
              {"endSec", end},
              {"pausePointSec", pause},
              {"createdAt", "2026-05-01T10:00:00.000Z"},
              {"locationType", "workspace"},
              {"freezeDurationSec", freeze}};
}

fs::path saved_clip(TestShell& shell, const json& args) {
  const auto answer = shell.call(composition::build_command_table(), "save_clip", args);
  EXPECT_TRUE(answer.resolved) << answer.value.dump();
  return answer.resolved ? fs::path(answer.value["filePath"].get<std::string>()) : fs::path();
}

// ---- sync: flash and beep markers -------------------------------------------------

struct Rate {
  int num, den;
  double fps() const { return static_cast<double>(num) / den; }
  std::string text() const { return std::to_string(num) + "/" + std::to_string(den); }
};

// The source frame time nearest `wanted` that also lies within a millisecond or two of
// the clip's 25 fps grid (counted from `origin`), so a flash there can show on an output
// frame at the instant its beep starts.
double on_both_grids(Rate rate, double wanted, double origin) {
  double best = wanted, best_miss = 1;
  for (long n = std::lround((wanted - 0.3) * rate.fps()); n <= (wanted + 0.3) * rate.fps(); ++n) {
    const double t = static_cast<double>(n) * rate.den / rate.num;
    const double miss = std::abs(std::remainder(t - origin, 0.04));
    if (miss < best_miss - 1e-9) {
      best = t;
      best_miss = miss;
    }
  }
  return best;
}

// A source whose frames carry their number as a ten-stripe barcode in the top half, with a
// white flash of 100 ms at each marker and a 1 kHz beep of 100 ms at the same instants.
fs::path flash_and_beep_source(const fs::path& dir, Rate rate, int sample_rate,
                               const std::vector<double>& markers, int seconds) {
  std::string on;
  for (const double m : markers) {
    char term[96];
    std::snprintf(term, sizeof term, "+between(T,%.6f,%.6f)", m - 1e-4, m + 0.1 - 1e-3);
    on += term;
  }
  on = "gt(0" + on + ",0)";
  std::string sound_on = on;
  std::replace(sound_on.begin(), sound_on.end(), 'T', 't');
  const auto out =
      dir / ("flash-" + std::to_string(rate.num) + "-" + std::to_string(sample_rate) + ".mp4");
  ffmpeg({"-f",
          "lavfi",
          "-i",
          "nullsrc=s=160x120:r=" + rate.text() + ":d=" + std::to_string(seconds) + ",geq=lum='if(" +
              on + ",235,if(lt(Y,60),16+219*mod(floor(N/pow(2,floor(X/16))),2),16))':cb=128:cr=128",
          "-f",
          "lavfi",
          "-i",
          "aevalsrc='0.8*sin(2*PI*1000*t)*" + sound_on + "':s=" + std::to_string(sample_rate) +
              ":d=" + std::to_string(seconds),
          "-c:v",
          "libx264",
          "-preset",
          "ultrafast",
          "-g",
          "30",
          "-pix_fmt",
          "yuv420p",
          "-c:a",
          "aac",
          "-b:a",
          "192k",
          out.string()});
  return out;
}

struct Decoded {
  std::vector<double> frame_times;
  std::vector<std::string> frames;  // 32x24 grey
  double sound_start = 0;
  int sample_rate = 0;
  std::vector<float> samples;  // mono
};

Decoded decode(const fs::path& clip) {
  Decoded d;
  const auto times = run_tool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "frame=pts_time", "-of", "csv=p=0", clip.string()});
  for (size_t at = 0; at < times.out.size();) {
    const size_t end = times.out.find('\n', at);
    const std::string line = times.out.substr(at, end - at);
    if (!line.empty()) d.frame_times.push_back(std::stod(line));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  const auto pictures =
      run_tool("ffmpeg", {"-v", "error", "-i", clip.string(), "-vf", "scale=32:24,format=gray",
                          "-fps_mode", "passthrough", "-f", "rawvideo", "-"});
  for (size_t at = 0; at + 768 <= pictures.out.size(); at += 768) {
    d.frames.push_back(pictures.out.substr(at, 768));
  }
  d.sample_rate = std::stoi(stream_value(clip, "a:0", "sample_rate"));
  d.sound_start = std::stod(stream_value(clip, "a:0", "start_time"));
  const auto sound = run_tool("ffmpeg", {"-v", "error", "-i", clip.string(), "-vn", "-ac", "1",
                                         "-f", "f32le", "-acodec", "pcm_f32le", "-"});
  d.samples.resize(sound.out.size() / 4);
  std::memcpy(d.samples.data(), sound.out.data(), d.samples.size() * 4);
  return d;
}

double mean(const std::string& grey) {
  double sum = 0;
  for (const char c : grey) sum += static_cast<unsigned char>(c);
  return sum / static_cast<double>(grey.size());
}

// The first flash picture and the first beep sample in [from, to) of the clip, in seconds.
std::pair<double, double> onsets(const Decoded& d, double from, double to) {
  double picture = -1, sound = -1;
  for (size_t k = 0; k < d.frames.size() && k < d.frame_times.size(); ++k) {
    if (d.frame_times[k] >= from && d.frame_times[k] < to && mean(d.frames[k]) > 180) {
      picture = d.frame_times[k];
      break;
    }
  }
  for (size_t i = 0; i < d.samples.size(); ++i) {
    const double t = d.sound_start + static_cast<double>(i) / d.sample_rate;
    if (t >= from && t < to && std::abs(d.samples[i]) > 0.2) {
      sound = t;
      break;
    }
  }
  return {picture, sound};
}

int barcode(const std::string& grey32x24) {
  // Stripe k is 16 of 160 pixels wide: its middle is column (16k + 8) / 5 of the 32; row 6
  // lies in the top half.
  int n = 0;
  for (int k = 0; k < 10; ++k) {
    const auto v = static_cast<unsigned char>(grey32x24[6 * 32 + (16 * k + 8) / 5]);
    if (v > 128) n |= 1 << k;
  }
  return n;
}

struct SyncCase {
  const char* name;
  Rate rate;
  int sample_rate;
};

class FlashAndBeep : public ::testing::TestWithParam<SyncCase> {};

TEST_P(FlashAndBeep, PictureAndSoundMeetAtEveryJoin) {
  const auto& c = GetParam();
  TestShell shell;
  // Clip [1, 11) of the source: rings on source [3, 5), a pause of 1 s at source 7; joins
  // fall at clip seconds 2, 4, 6 and 7.
  const double start = 1, end = 11, pause = 7, freeze = 1;
  const std::vector<double> wanted{1.6, 3.4, 4.6, 5.2, 6.5, 7.3, 9.8};
  std::vector<double> markers;
  for (const double w : wanted) markers.push_back(on_both_grids(c.rate, w, start));
  const auto source = flash_and_beep_source(shell.dir.path(), c.rate, c.sample_rate, markers, 12);
  const auto ring = shell.dir.path() / "ring.png";  // a small blue mark, bottom right
  ffmpeg({"-f", "lavfi", "-i", "color=c=black@0:s=160x120,format=rgba", "-vf",
          "geq=r=0:g=0:b=255:a='if(gt(X,140)*gt(Y,100),255,0)'", "-frames:v", "1", ring.string()});
  auto args = save_args(source, start, end, pause, freeze);
  args["tracking"] = overlay(ring, 50, 25, "trackingPointSec", 2, 160, 120);
  const auto clip = saved_clip(shell, args);
  ASSERT_FALSE(clip.empty());
  const Decoded d = decode(clip);
  ASSERT_GT(d.frames.size(), 250u);

  double worst = 0;
  for (const double m : markers) {
    const double at = m - start + (m > pause ? freeze : 0);  // where the marker is in the clip
    const auto [picture, sound] = onsets(d, at - 0.25, at + 0.25);
    ASSERT_GE(picture, 0) << c.name << " no flash near clip second " << at;
    ASSERT_GE(sound, 0) << c.name << " no beep near clip second " << at;
    worst = std::max(worst, std::abs(picture - sound));
    EXPECT_LE(std::abs(picture - sound), 0.015) << c.name << " marker at clip second " << at
                                                << ": picture " << picture << " sound " << sound;
    EXPECT_LE(std::abs(sound - at), 0.015) << c.name << " the sound moved at clip second " << at;
  }
  std::printf("[ sync ] %s: largest picture/sound offset %.1f ms\n", c.name, worst * 1000);

  // Outside the flashes each output frame shows the source frame nearest in time.
  int checked = 0;
  for (size_t k = 0; k < d.frames.size() && k < d.frame_times.size(); ++k) {
    const double t = d.frame_times[k];
    if (t > 0.3 && t < 5.7) {  // before the pause: clip second t is source second 1 + t
      bool near_flash = false;
      for (const double m : markers) near_flash |= std::abs(start + t - m) < 0.2;
      if (near_flash) continue;
      const double source_frame = (start + t) * c.rate.fps();
      const long nearest = std::lround(source_frame);
      // Halfway between two source frames either neighbour is as near.
      if (std::abs(source_frame - std::floor(source_frame) - 0.5) < 0.02) continue;
      EXPECT_EQ(barcode(d.frames[k]), nearest % 1024) << c.name << " clip second " << t;
      ++checked;
    }
  }
  EXPECT_GT(checked, 60);
}

INSTANTIATE_TEST_SUITE_P(SourceRates, FlashAndBeep,
                         ::testing::Values(SyncCase{"fps25_44k", {25, 1}, 44100},
                                           SyncCase{"fps29_97_48k", {30000, 1001}, 48000},
                                           SyncCase{"fps30_44k", {30, 1}, 44100}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- colours of the pause -------------------------------------------------------------

struct Colour {
  const char* name;
  int x, y;  // in the 160x120 picture
  Rgb expected;
};

// An RGBA frame with opaque red, green, cyan and blue boxes along the top.
fs::path colour_boxes(const fs::path& dir) {
  const auto out = dir / "boxes.png";
  ffmpeg({"-f", "lavfi", "-i", "color=c=black@0:s=160x120,format=rgba", "-vf",
          "geq=r='if(lt(X,40),255,0)':g='if(between(X,40,119),255,0)':b='if(gte(X,80),255,0)'"
          ":a='if(lt(Y,40),255,0)'",
          "-frames:v", "1", out.string()});
  return out;
}

// The picture at `at` as RGB, read with the BT.709 limited-range matrix the clip is
// tagged with (or, for the poster, as JPEG viewers read it).
std::vector<unsigned char> rgb_at(const fs::path& file, double at, bool jpeg = false) {
  std::vector<std::string> args{"-v", "error"};
  if (!jpeg) args.insert(args.end(), {"-ss", std::to_string(at)});
  args.insert(args.end(), {"-i", file.string(), "-frames:v", "1", "-vf",
                           jpeg ? "scale=160:120,format=rgb24"
                                : "scale=in_color_matrix=bt709:in_range=tv:out_range=pc,"
                                  "format=rgb24",
                           "-f", "rawvideo", "-"});
  const auto o = run_tool("ffmpeg", args);
  return {o.out.begin(), o.out.end()};
}

Rgb pixel(const std::vector<unsigned char>& picture, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * 160 + x) * 3;
  if (picture.size() < i + 3) return {-999, -999, -999};
  return {picture[i], picture[i + 1], picture[i + 2]};
}

int channel_error(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// A drawing on the pause, and tracked rings over the whole clip that the pause's still
// shows as the moving picture around it does.
TEST(PauseColours, DrawingRingsAndStillMatchTheMovingPictureForTaggedAndUntaggedSources) {
  TestShell shell;
  const auto boxes = colour_boxes(shell.dir.path());
  const std::pair<const char*, std::string> sources[] = {
      {"tagged", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p"},
      {"untagged", "format=yuv420p"}};
  const Colour colours[] = {{"red", 20, 20, {255, 0, 0}},
                            {"green", 60, 20, {0, 255, 0}},
                            {"cyan", 100, 20, {0, 255, 255}},
                            {"blue", 140, 20, {0, 0, 255}}};
  const struct {
    const char* name;
    const char* key;
    const char* point_key;
    int frames;
    double point;
    bool on_the_moving_picture;
  } overlays[] = {{"drawing", "drawing", "drawingPointSec", 12, 1.5, false},
                  {"rings", "tracking", "trackingPointSec", 75, 0, true}};
  int worst = 0;
  for (const auto& [name, filter] : sources) {
    const auto source = shell.dir.path() / (std::string(name) + ".mp4");
    std::vector<std::string> args{
        "-f",      "lavfi",     "-i",   "color=c=0x3080C0:s=160x120:r=25:d=4",
        "-f",      "lavfi",     "-i",   "sine=d=4",
        "-vf",     filter,      "-c:v", "libx264",
        "-preset", "ultrafast", "-c:a", "aac"};
    if (std::string(name) == "tagged") {
      args.insert(args.end(), {"-color_range", "tv", "-colorspace", "bt709", "-color_primaries",
                               "bt709", "-color_trc", "bt709"});
    }
    args.push_back(source.string());
    ffmpeg(args);
    for (const auto& kind : overlays) {
      const std::string what = std::string(name) + " " + kind.name;
      auto save = save_args(source, 0.5, 3.5, 2, 1);
      save[kind.key] = overlay(boxes, kind.frames, kind.key == std::string("drawing") ? 12 : 25,
                               kind.point_key, kind.point, 160, 120);
      const auto clip = saved_clip(shell, save);
      ASSERT_FALSE(clip.empty()) << what;

      const auto moving_before = rgb_at(clip, 1.2);
      const auto held = rgb_at(clip, 2.0);
      const auto moving_after = rgb_at(clip, 2.8);
      const auto poster = rgb_at(clip.parent_path() / "thumbnail.jpg", 0, true);
      for (const auto& colour : colours) {
        const int in_clip = channel_error(pixel(held, colour.x, colour.y), colour.expected);
        worst = std::max(worst, in_clip);
        EXPECT_LE(in_clip, 3) << what << " " << colour.name << " in the pause";
        // The poster is a JPEG: its quantisation costs a few levels more.
        EXPECT_LE(channel_error(pixel(poster, colour.x, colour.y), colour.expected), 8)
            << what << " " << colour.name << " in the poster";
        if (!kind.on_the_moving_picture) continue;
        for (const auto* moving : {&moving_before, &moving_after}) {
          const int apart =
              channel_error(pixel(held, colour.x, colour.y), pixel(*moving, colour.x, colour.y));
          worst = std::max(worst, apart);
          EXPECT_LE(apart, 3) << what << " " << colour.name << " against the moving picture";
        }
      }
      // Below the overlay the held still is the moving picture's colour.
      const Rgb still = pixel(held, 80, 90);
      for (const auto* moving : {&moving_before, &moving_after}) {
        const int apart = channel_error(still, pixel(*moving, 80, 90));
        worst = std::max(worst, apart);
        EXPECT_LE(apart, 3) << what << " still against the moving picture";
      }
    }
  }
  std::printf("[ colour ] largest error %d levels\n", worst);
}

}  // namespace
