#pragma once

// Small media fixtures made with ffmpeg's lavfi sources at test time, and decoders that
// read frames and samples back for the checks.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/sidecar.hpp"

namespace render_media {

namespace fs = std::filesystem;

inline base::sidecar::RunOutcome run_tool(const char* name, std::vector<std::string> args) {
  auto command = base::sidecar::make_command(name);
  EXPECT_TRUE(command.ok()) << name << " is needed by the media tests";
  if (!command) return {};
  command->args = std::move(args);
  auto outcome = base::sidecar::run_to_end(*command);
  EXPECT_TRUE(outcome.ok());
  if (!outcome) return {};
  return std::move(outcome).value();
}

inline void ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"-v", "error", "-y"});
  const auto outcome = run_tool("ffmpeg", args);
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
}

enum class Fixture { Sine48k, VideoOnly, Ntsc, Mono, TextFile };

// A few seconds of testsrc2 in the given form, made once per directory.
inline fs::path make_fixture(const fs::path& dir, Fixture kind, int seconds = 3) {
  const std::string d = std::to_string(seconds);
  const std::string video = "testsrc2=s=320x240:r=25:d=" + d;
  fs::path out;
  switch (kind) {
    case Fixture::Sine48k:
      out = dir / ("sine48k-" + d + ".mp4");
      if (!fs::exists(out)) {
        ffmpeg({"-f",        "lavfi",
                "-i",        video,
                "-f",        "lavfi",
                "-i",        "sine=frequency=440:sample_rate=48000:duration=" + d,
                "-ac",       "2",
                "-c:v",      "libx264",
                "-preset",   "ultrafast",
                "-pix_fmt",  "yuv420p",
                "-c:a",      "aac",
                "-shortest", out.string()});
      }
      break;
    case Fixture::VideoOnly:
      out = dir / "video-only.mp4";
      if (!fs::exists(out)) {
        ffmpeg({"-f", "lavfi", "-i", video, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                "yuv420p", out.string()});
      }
      break;
    case Fixture::Ntsc:
      out = dir / "ntsc.mp4";
      if (!fs::exists(out)) {
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30000/1001:d=" + d, "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=44100:duration=" + d, "-c:v", "libx264", "-preset",
                "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", out.string()});
      }
      break;
    case Fixture::Mono:
      out = dir / "mono.mp4";
      if (!fs::exists(out)) {
        ffmpeg({"-f", "lavfi", "-i", video, "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=44100:duration=" + d, "-c:v", "libx264", "-preset",
                "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", out.string()});
      }
      break;
    case Fixture::TextFile:
      out = dir / "notes.mp4";
      std::ofstream(out) << "these are match notes, not a video\n";
      break;
  }
  return out;
}

// A transparent 320x240 PNG with one opaque box of the colour at the top-left corner.
inline fs::path make_box_png(const fs::path& dir, const std::string& name, int r, int g, int b) {
  const auto out = dir / name;
  ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=320x240,format=rgba", "-vf",
          "geq=r=" + std::to_string(r) + ":g=" + std::to_string(g) + ":b=" + std::to_string(b) +
              ":a='if(lt(X,80)*lt(Y,60),255,0)'",
          "-frames:v", "1", out.string()});
  return out;
}

// An opaque w x h PNG of the colour.
inline fs::path make_solid_png(const fs::path& dir, const std::string& name, int w, int h,
                               const std::string& colour) {
  const auto out = dir / name;
  ffmpeg(
      {"-f", "lavfi", "-i",
       "color=c=" + colour + ":s=" + std::to_string(w) + "x" + std::to_string(h) + ",format=rgba",
       "-frames:v", "1", out.string()});
  return out;
}

// The PNG with an oFFs chunk (unit 0 is pixels, 1 micrometres) right after its header, as
// the page sends a frame that covers only its painted area.
inline std::string with_offset(const std::string& png, std::int32_t x, std::int32_t y,
                               unsigned char unit = 0) {
  std::string chunk = "oFFs";
  for (const std::int32_t v : {x, y})
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((v >> shift) & 0xff);
  chunk += static_cast<char>(unit);
  std::uint32_t crc = 0xffffffffu;
  for (const char c : chunk) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
  }
  crc ^= 0xffffffffu;
  std::string out = std::string("\0\0\0\x09", 4) + chunk;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xff);
  // Signature (8) and the header chunk (25) come first.
  return png.substr(0, 33) + out + png.substr(33);
}

// Standard Base64 with padding, as the page sends overlay frames.
inline std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                  reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
  return out;
}

inline std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The colour of cell (x, y) of a picture scaled to 32x24: a video's at a time, or a still's.
inline Rgb cell_at(const fs::path& file, std::optional<double> at, int x, int y) {
  std::vector<std::string> args{"-v", "error"};
  if (at) args.insert(args.end(), {"-ss", std::to_string(*at)});
  args.insert(args.end(), {"-i", file.string(), "-frames:v", "1", "-vf", "scale=32:24", "-f",
                           "rawvideo", "-pix_fmt", "rgb24", "-"});
  const auto o = run_tool("ffmpeg", args);
  if (o.out.size() < 32 * 24 * 3) return {};
  const size_t i = (static_cast<size_t>(y) * 32 + static_cast<size_t>(x)) * 3;
  auto u = [&](size_t k) { return static_cast<int>(static_cast<unsigned char>(o.out[k])); };
  return {u(i), u(i + 1), u(i + 2)};
}

// The colour of the top-left box area (pixel 2,2 of a 32x24 picture) at a time of a
// video, or of a still picture.
inline Rgb corner_at(const fs::path& file, std::optional<double> at = std::nullopt) {
  return cell_at(file, at, 2, 2);
}

// Every frame of [from, from + length) as 32x24 grey pictures.
inline std::vector<std::string> grey_frames(const fs::path& file, double from, double length) {
  const auto o = run_tool(
      "ffmpeg", {"-v", "error", "-ss", std::to_string(from), "-t", std::to_string(length), "-i",
                 file.string(), "-vf", "scale=32:24,format=gray", "-f", "rawvideo", "-"});
  std::vector<std::string> frames;
  for (size_t at = 0; at + 768 <= o.out.size(); at += 768) frames.push_back(o.out.substr(at, 768));
  return frames;
}

// 160x120 at 25 fps for `seconds` (a lavfi source): each frame's number as a ten-stripe
// barcode in the top half, over a dark bottom half.
inline std::string numbered_pictures(int seconds) {
  return "nullsrc=s=160x120:r=25:d=" + std::to_string(seconds) +
         ",geq=lum='if(lt(Y,60),16+219*mod(floor(N/pow(2,floor(X/16))),2),16)':cb=128:cr=128";
}

// Every picture of the file as it is decoded, as 32x24 grey.
inline std::vector<std::string> every_grey_picture(const fs::path& file) {
  const auto o =
      run_tool("ffmpeg", {"-v", "error", "-i", file.string(), "-vf", "scale=32:24,format=gray",
                          "-fps_mode", "passthrough", "-f", "rawvideo", "-"});
  std::vector<std::string> pictures;
  for (size_t at = 0; at + 768 <= o.out.size(); at += 768)
    pictures.push_back(o.out.substr(at, 768));
  return pictures;
}

// The frame number a picture of numbered_pictures shows (32x24 grey).
inline int picture_number(const std::string& grey) {
  int n = 0;
  // Stripe k is 16 of 160 pixels wide; row 6 lies in the top half.
  for (int k = 0; k < 10; ++k) {
    if (static_cast<unsigned char>(grey[6 * 32 + (16 * k + 8) / 5]) > 128) n |= 1 << k;
  }
  return n;
}

// Mean absolute difference of two grey pictures.
inline double difference(const std::string& a, const std::string& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    sum += std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) -
                    static_cast<int>(static_cast<unsigned char>(b[i])));
  }
  return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

// The loudest sample of [from, from + length) as a fraction of full scale.
inline double peak_level(const fs::path& file, double from, double length) {
  const auto o = run_tool(
      "ffmpeg", {"-v", "error", "-ss", std::to_string(from), "-t", std::to_string(length), "-i",
                 file.string(), "-vn", "-ac", "1", "-f", "s16le", "-acodec", "pcm_s16le", "-"});
  int peak = 0;
  for (size_t i = 0; i + 1 < o.out.size(); i += 2) {
    const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(o.out[i]) |
                                             (static_cast<unsigned char>(o.out[i + 1]) << 8));
    peak = std::max(peak, std::abs(static_cast<int>(v)));
  }
  return peak / 32768.0;
}

// One value of ffprobe's flat CSV output for a stream entry, e.g. ("a:0", "sample_rate").
inline std::string stream_value(const fs::path& file, const std::string& streams,
                                const std::string& entry) {
  auto o = run_tool("ffprobe", {"-v", "error", "-select_streams", streams, "-show_entries",
                                "stream=" + entry, "-of", "csv=p=0", file.string()});
  while (!o.out.empty() && (o.out.back() == '\n' || o.out.back() == '\r')) o.out.pop_back();
  return o.out;
}

}  // namespace render_media
