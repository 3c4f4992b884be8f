/*
 * Joins media pieces into one file, by building ffmpeg argument lists and handing them to
 * run_ffmpeg. Two joins decode their inputs and re-encode through the concat filter, which allows
 * cuts at exact frames; the other two write a list file for the concat demuxer and copy the
 * packets, which is fast but needs pieces of one format. Sound can also be encoded separately as a
 * single track from spans of files and silence, and then laid under pictures joined by copy. The
 * functions ending in _args only build arguments and run nothing.
 */
#include "video/render/joins.hpp"

#include <algorithm>
#include <fstream>

#include "video/render/media_paths.hpp"
#include "video/render/segments.hpp"

namespace video::clip {

namespace {

// Sound decoded before a span and dropped, more than the overlap of any audio codec's
// frames.
constexpr double kSoundLeadSec = 0.5;
// Each side of a cut in the sound.
constexpr double kCutFadeSec = 0.01;

// The caller's filter graph must end in the labels [v] and [a], which are mapped here. The output
// path comes last, since ffmpeg applies the options before it to that file.
void append_encode(std::vector<std::string>& a, const std::filesystem::path& output) {
  a.insert(a.end(), {"-map", "[v]", "-map", "[a]"});
  a.insert(a.end(), video_encode_args().begin(), video_encode_args().end());
  a.insert(a.end(), color_tag_args().begin(), color_tag_args().end());
  a.insert(a.end(), rate_and_sound_args().begin(), rate_and_sound_args().end());
  a.push_back(paths::tool_path(output));
}

}  // namespace

std::vector<std::string> concat_segments_args(const std::vector<std::filesystem::path>& inputs,
                                              const std::filesystem::path& output) {
  std::vector<std::string> a{"-y"};
  std::string video, audio;
  // Two inputs give "[0:v][1:v]" and "[0:a][1:a]", and each chain feeds its own concat filter.
  // Each input therefore needs both a picture and a sound stream, or ffmpeg rejects the graph.
  for (size_t i = 0; i < inputs.size(); ++i) {
    a.insert(a.end(), {"-i", paths::tool_path(inputs[i])});
    video += "[" + std::to_string(i) + ":v]";
    audio += "[" + std::to_string(i) + ":a]";
  }
  const std::string n = std::to_string(inputs.size());
  a.insert(a.end(), {"-filter_complex", video + "concat=n=" + n + ":v=1:a=0[v];" + audio +
                                            "concat=n=" + n + ":v=0:a=1[a]"});
  append_encode(a, output);
  return a;
}

std::vector<std::string> concat_mixed_args(const std::vector<ConcatPiece>& pieces,
                                           const std::filesystem::path& output) {
  std::vector<std::string> a{"-y"};
  std::string reset_video, reset_audio, video, audio;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const auto& p = pieces[i];
    // These options apply to the -i that follows them, so they must be added first. A span of 12
    // to 15 becomes a seek to 12 and a duration of 3. The span is used only when both ends are
    // set; otherwise the file is read whole.
    if (p.start && p.end) {
      a.insert(a.end(), {"-ss", number_text(*p.start), "-t", number_text(*p.end - *p.start)});
    }
    a.insert(a.end(), {"-i", paths::tool_path(p.path)});
    const std::string k = std::to_string(i);
    // Each piece's timestamps are moved to start at zero, and its sound is brought to one sample
    // format, rate and layout, because the concat filter expects matching inputs.
    reset_video += "[" + k + ":v]setpts=PTS-STARTPTS[v" + k + "];";
    reset_audio += "[" + k +
                   ":a]aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo,"
                   "asetpts=PTS-STARTPTS[a" +
                   k + "];";
    video += "[v" + k + "]";
    audio += "[a" + k + "]";
  }
  const std::string n = std::to_string(pieces.size());
  a.insert(a.end(),
           {"-filter_complex", reset_video + reset_audio + video + "concat=n=" + n +
                                   ":v=1:a=0[v];" + audio + "concat=n=" + n + ":v=0:a=1[a]"});
  append_encode(a, output);
  return a;
}

base::Result<void> concat_segments_frame_accurate(const std::vector<std::filesystem::path>& inputs,
                                                  const std::filesystem::path& output) {
  return run_ffmpeg(concat_segments_args(inputs, output), output,
                    {"Render failed to run: ", "Could not render this clip."});
}

base::Result<void> concat_frame_accurate_mixed(const std::vector<ConcatPiece>& pieces,
                                               const std::filesystem::path& output) {
  return run_ffmpeg(
      concat_mixed_args(pieces, output), output,
      {"Render failed to run: ", "Could not render this clip.", "concat_frame_accurate_mixed"});
}

std::string concat_list_text(const std::vector<std::filesystem::path>& segments) {
  std::string text;
  for (const auto& segment : segments) {
    text += "file '";
    for (const char c : paths::tool_path(segment)) {
      // Inside single quotes the list format has no escape, so the quote is closed, an escaped
      // apostrophe is added and the quote is opened again: it's.mp4 is written as
      // 'file:it'\''s.mp4'.
      if (c == '\'') {
        text += "'\\''";
      } else {
        text += c;
      }
    }
    text += "'\n";
  }
  return text;
}

// -safe 0 is required: in its safe mode the demuxer refuses absolute paths and names with a
// protocol prefix, and tool_path puts "file:" before each one.
std::vector<std::string> stream_copy_join_args(const std::filesystem::path& list_file,
                                               const std::filesystem::path& output) {
  return {"-y",
          "-f",
          "concat",
          "-safe",
          "0",
          "-i",
          paths::tool_path(list_file),
          "-c",
          "copy",
          paths::tool_path(output)};
}

std::vector<std::string> encode_sound_args(const std::vector<SoundSpan>& sound,
                                           const SoundFormat& format,
                                           const std::filesystem::path& output) {
  std::vector<std::string> a{"-y"};
  const std::string rate = std::to_string(format.sample_rate);
  const std::string& layout = format.channel_layout;
  std::string graph, joined;
  // Counts only spans that read a file, because silence is generated inside the graph and takes no
  // -i. For file, silence, file the labels are a0, a1 and a2, while the inputs are 0 and 1.
  int input = 0;
  for (size_t i = 0; i < sound.size(); ++i) {
    const auto& span = sound[i];
    const std::string label = "[a" + std::to_string(i) + "]";
    // Padded and then cut, so every span is exactly its length even where the file's
    // sound ends early.
    std::string exact = "atrim=duration=" + number_text(span.length) + ",asetpts=PTS-STARTPTS";
    // Half the span at most, so a fade in and a fade out on the same short span cannot overlap: a
    // span of 0.012 seconds gets fades of 0.006.
    const double fade = std::min(kCutFadeSec, span.length / 2);
    if (span.after_cut && i > 0) exact += ",afade=t=in:d=" + number_text(fade);
    // The flag sits on the span after the cut, so this one looks ahead to learn whether its own
    // end must fade out.
    if (i + 1 < sound.size() && sound[i + 1].after_cut) {
      exact += ",afade=t=out:st=" + number_text(span.length - fade) + ":d=" + number_text(fade);
    }
    if (span.file) {
      // Decoding starts a while before the span and that lead is cut off again: the first
      // packets after a seek decode without the ones before them, which an AAC frame's
      // samples overlap with (a seek to 0 also skips the encoder's priming packet).
      const double lead = std::min(span.from, kSoundLeadSec);
      const double seek = span.from - lead;
      if (seek > 0) a.insert(a.end(), {"-ss", number_text(seek)});
      a.insert(a.end(),
               {"-t", number_text(lead + span.length), "-i", paths::tool_path(*span.file)});
      // The order matters: the lead goes first, then timestamps restart at zero, then apad adds
      // endless silence that the trim in `exact` cuts to length. Without that trim the span would
      // not end.
      graph += "[" + std::to_string(input++) + ":a]atrim=start=" + number_text(lead) +
               ",asetpts=PTS-STARTPTS,aformat=sample_fmts=fltp:sample_rates=" + rate +
               ":channel_layouts=" + layout + ",apad," + exact + label + ";";
    } else {
      // anullsrc is endless too and gets its length from the same trim. It is created in the
      // target rate and layout, so it needs no aformat.
      graph +=
          "anullsrc=channel_layout=" + layout + ":sample_rate=" + rate + "," + exact + label + ";";
    }
    joined += label;
  }
  // The labels were collected in span order, and that order alone decides how the track plays.
  graph += joined + "concat=n=" + std::to_string(sound.size()) + ":v=0:a=1[a]";
  a.insert(a.end(), {"-filter_complex", graph, "-map", "[a]", "-c:a", "aac", "-b:a", "128k",
                     paths::tool_path(output)});
  return a;
}

base::Result<void> encode_sound(const std::vector<SoundSpan>& sound, const SoundFormat& format,
                                const std::filesystem::path& output, std::stop_token stop) {
  return run_ffmpeg(encode_sound_args(sound, format, output), output,
                    {"Segment render failed to run: ", "Could not render this clip."},
                    std::move(stop));
}

// Input 0 is the picture list and input 1 the sound track. The explicit maps take one stream from
// each, so sound present in a picture piece would not reach the output.
std::vector<std::string> join_pictures_and_sound_args(const std::filesystem::path& list_file,
                                                      const std::filesystem::path& sound,
                                                      const std::filesystem::path& output) {
  return {"-y",
          "-f",
          "concat",
          "-safe",
          "0",
          "-i",
          paths::tool_path(list_file),
          "-i",
          paths::tool_path(sound),
          "-map",
          "0:v:0",
          "-map",
          "1:a:0",
          "-c",
          "copy",
          "-movflags",
          "+faststart",
          paths::tool_path(output)};
}

namespace {

// Replaces any earlier list of the same name. The stream closes when this returns, before ffmpeg
// opens the file.
base::Result<void> write_concat_list(const std::vector<std::filesystem::path>& segments,
                                     const std::filesystem::path& list_file) {
  std::ofstream out(list_file, std::ios::binary | std::ios::trunc);
  out << concat_list_text(segments);
  // Small writes may sit in the buffer, so the flush makes a full disk or similar failure visible
  // to the check below.
  out.flush();
  if (!out) {
    return base::fail("Could not prepare the render: could not write " +
                      paths::path_text(list_file));
  }
  return {};
}

}  // namespace

base::Result<void> stream_copy_join(const std::vector<std::filesystem::path>& segments,
                                    const std::filesystem::path& list_file,
                                    const std::filesystem::path& output, std::string_view failed) {
  // Without a complete list the join is not started, and the caller gets the write error instead
  // of its own `failed` sentence.
  if (auto listed = write_concat_list(segments, list_file); !listed) return listed;
  return run_ffmpeg(stream_copy_join_args(list_file, output), output,
                    {"Render failed to run: ", failed});
}

base::Result<void> join_pictures_and_sound(const std::vector<std::filesystem::path>& pictures,
                                           const std::filesystem::path& list_file,
                                           const std::filesystem::path& sound,
                                           const std::filesystem::path& output,
                                           std::string_view failed) {
  if (auto listed = write_concat_list(pictures, list_file); !listed) return listed;
  return run_ffmpeg(join_pictures_and_sound_args(list_file, sound, output), output,
                    {"Render failed to run: ", failed});
}

}  // namespace video::clip
