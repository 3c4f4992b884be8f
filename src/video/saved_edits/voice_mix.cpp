/*
 * Turns a recording sent as Base64 into a measured file, lays it over a stretch of a clip's sound
 * and encodes it for keeping. read_recording comes first, since the mix and convert_voice both
 * start from a file on disk. The mix is built in layers: the graph text holds the fades and the
 * sum, the argument list wraps it, and mux_voice_onto_window supplies the window's sound format
 * and runs ffmpeg. The recording and the kept voice have fixed names, so a work directory serves
 * one recording at a time.
 */
#include "video/saved_edits/voice_mix.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/base64.hpp"
#include "base/disk_full.hpp"
#include "base/file_io.hpp"
#include "video/render/media_paths.hpp"
#include "video/render/probe.hpp"
#include "video/render/segments.hpp"
#include "video/render/timeline.hpp"

namespace video::clip {

namespace {

// 0 or the errno that stopped the write, so a full disk can be told apart.
int write_whole_file(const std::filesystem::path& file, const std::string& bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int err = base::write_all(fd, bytes.data(), bytes.size());
  // close can report a write error that came late; an earlier error is kept, as it is the first
  // cause.
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

base::Result<Recording> read_recording(std::string_view base64,
                                       const std::filesystem::path& work_dir) {
  auto bytes = base::decode_base64(base64);
  if (!bytes) return base::fail("Could not read the voice recording: " + bytes.error().message);
  const auto file = work_dir / "voice_input.dat";
  if (const int err = write_whole_file(file, *bytes); err != 0) {
    if (err == ENOSPC) {
      return base::fail(base::disk_full_text("Could not read the voice recording.", bytes->size()));
    }
    return base::fail("Could not read the voice recording: could not write " +
                      paths::path_text(file));
  }
  auto sound = probe_audio_format(file);
  if (!sound) return base::fail("Could not read the voice recording.");
  // The outer result says whether probing worked, the inner one whether the file has any sound.
  if (!sound->has_value()) return base::fail("This voice recording could not be read.");
  // The take's length is what it sounds, which a pause fitted to it must be filled with.
  auto duration = probe_sound_sec(file, kLongestRecordingSec + 1);
  if (!duration) return base::fail("Could not read the voice recording.");
  // Written as a negation so that NaN is refused too; exactly 61 s still passes.
  if (!(*duration > 0) || *duration > kLongestRecordingSec) {
    return base::fail("This voice recording could not be read.");
  }
  return Recording{file, *duration};
}

base::Result<std::filesystem::path> convert_voice(const std::filesystem::path& recording,
                                                  const std::filesystem::path& work_dir) {
  const auto asset = work_dir / "voice_asset.m4a";
  // -vn drops any picture that came with the recording.
  auto converted = run_ffmpeg(
      {"-y", "-i", paths::tool_path(recording), "-vn", "-c:a", "aac", "-b:a", "128k",
       paths::tool_path(asset)},
      asset, {"Could not save the voice recording: ", "Could not save the voice recording."});
  if (!converted) return converted.error();
  return asset;
}

// apad makes the voice endless, so a voice shorter than the window is followed by silence and
// duration=first ends the mix with the window's own sound.
std::string voice_mix_graph(double length, const SoundFormat& format) {
  // The fade is a quarter of the stretch, at most 0.05 s, so the two fades can't meet: 0.1 s gives
  // fades of 0.025 s with the last starting at 0.075 s, and 3 s gives fades of 0.05 s with the
  // last starting at 2.95 s.
  const double fade = std::min(std::max(0.25 * length, 0.0), 0.05);
  const std::string f = number_text(fade);
  const std::string out = number_text(std::max(length - fade, 0.0));
  const std::string fades =
      "afade=t=in:st=0:d=" + f + ":curve=tri,afade=t=out:st=" + out + ":d=" + f + ":curve=tri";
  // The voice is counted from its own first sample, wherever its container puts that.
  return "[0:a:0]" + fades + "[orig];[1:a:0]asetpts=PTS-STARTPTS,atrim=0:" + number_text(length) +
         ",asetpts=PTS-STARTPTS," + fades +
         ",apad[voice];[orig][voice]amix=inputs=2:duration=first:dropout_transition=0:"
         "normalize=0,aformat=sample_fmts=fltp:sample_rates=" +
         std::to_string(format.sample_rate) + ":channel_layouts=" + format.channel_layout +
         "[aout]";
}

std::vector<std::string> voice_mix_args(const std::filesystem::path& window,
                                        const std::filesystem::path& voice,
                                        const std::filesystem::path& output, double length,
                                        const SoundFormat& format) {
  // The question mark in 0:v:0? lets a window without a picture through, as when the voice edit
  // passes sound alone.
  return {"-y",
          "-i",
          paths::tool_path(window),
          "-i",
          paths::tool_path(voice),
          "-filter_complex",
          voice_mix_graph(length, format),
          "-map",
          "0:v:0?",
          "-map",
          "[aout]",
          "-c:v",
          "copy",
          "-c:a",
          "aac",
          "-b:a",
          "128k",
          "-t",
          number_text(length),
          paths::tool_path(output)};
}

base::Result<void> mux_voice_onto_window(const std::filesystem::path& window,
                                         const std::filesystem::path& voice,
                                         const std::filesystem::path& output, double length) {
  // The voice is mixed at the window's sample rate and layout, so the mixed stretch joins
  // the clip's sound around it without a change of format.
  auto sound = clip_sound(window);
  if (!sound) return sound.error();
  return run_ffmpeg(
      voice_mix_args(window, voice, output, length, sound->format), output,
      {"Voice mix failed to run: ", "Could not mix the voice recording into this segment."});
}

}  // namespace video::clip
