#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/render/drawing_bake.hpp"
#include "video/render/joins.hpp"
#include "video/render/overlays.hpp"
#include "video/render/segments.hpp"

namespace {

using namespace video::clip;
using Args = std::vector<std::string>;

// The fixed groups as they stand in every list below.
const std::string kEncode = "-c:v libx264 -preset veryfast -crf 20 -threads 2 -pix_fmt yuv420p";
const std::string kColour =
    "-color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709";
const std::string kRateSound = "-r 25 -c:a aac -b:a 128k";

std::string joined(const Args& args) {
  std::string out;
  for (const auto& a : args) out += (out.empty() ? "" : " ") + a;
  return out;
}

struct GoldenCase {
  const char* name;
  Args args;
  std::string expected;  // arguments joined by single blanks
};

TEST(RenderArguments, GoldenLists) {
  const std::string even = "scale=trunc(iw/2)*2:trunc(ih/2)*2";
  const std::string silent = "anullsrc=channel_layout=stereo:sample_rate=44100";
  const GoldenCase cases[] = {
      {"segment_with_sound",
       encode_segment_args(
           {"/s/a.mp4", 4, 9.5, std::nullopt, std::nullopt, std::nullopt, true, "/w/o.mp4"}),
       "-y -ss 4 -i file:/s/a.mp4 -t 5.5 -map 0:v:0 -vf " + even + " -map 0:a:0? " + kEncode + " " +
           kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"segment_end_only",
       encode_segment_args({"/s/a.mp4", std::nullopt, 6, std::nullopt, std::nullopt, std::nullopt,
                            true, "/w/o.mp4"}),
       "-y -i file:/s/a.mp4 -t 6 -map 0:v:0 -vf " + even + " -map 0:a:0? " + kEncode + " " +
           kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"segment_start_only_zero",
       encode_segment_args({"/s/a.mp4", 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            true, "/w/o.mp4"}),
       "-y -ss 0 -i file:/s/a.mp4 -map 0:v:0 -vf " + even + " -map 0:a:0? " + kEncode + " " +
           kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"segment_scaled_silent_with_frame_limit",
       encode_segment_args({"/s/a.mp4", 0.1, 0.2, 3, 1280, 720, false, "/w/o.mp4"}),
       "-y -ss 0.1 -i file:/s/a.mp4 -f lavfi -i " + silent +
           " -t 0.1 -frames:v 3 -filter_complex [0:v]scale=1280:720[v] -map [v] -map 1:a:0 "
           "-shortest " +
           kEncode + " " + kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"segment_odd_size_made_even",
       encode_segment_args({"/s/a.mp4", 1, 2, std::nullopt, 641, 361, true, "/w/o.mp4"}),
       "-y -ss 1 -i file:/s/a.mp4 -t 1 -filter_complex [0:v]scale=640:360[v] -map [v] -map "
       "0:a:0? " +
           kEncode + " " + kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"segment_width_without_height",
       encode_segment_args({"/s/a.mp4", 1, 2, std::nullopt, 1280, std::nullopt, true, "/w/o.mp4"}),
       "-y -ss 1 -i file:/s/a.mp4 -t 1 -map 0:v:0 -vf " + even + " -map 0:a:0? " + kEncode + " " +
           kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"loop_with_sound", loop_segment_args("/w/p.mp4", "/w/l.mp4", 3, true),
       "-y -stream_loop -1 -i file:/w/p.mp4 -map 0:v:0 -vf " + even + " -map 0:a:0? -t 3 " +
           kEncode + " " + kColour + " " + kRateSound + " file:/w/l.mp4"},
      {"loop_silent", loop_segment_args("/w/p.mp4", "/w/l.mp4", 0.0000001, false),
       "-y -stream_loop -1 -i file:/w/p.mp4 -f lavfi -i " + silent + " -map 0:v:0 -vf " + even +
           " -map 1:a:0 -t 0.0000001 " + kEncode + " " + kColour + " " + kRateSound +
           " file:/w/l.mp4"},
      {"join_two", concat_segments_args({"/w/a.mp4", "/w/b.mp4"}, "/w/o.mp4"),
       "-y -i file:/w/a.mp4 -i file:/w/b.mp4 -filter_complex "
       "[0:v][1:v]concat=n=2:v=1:a=0[v];[0:a][1:a]concat=n=2:v=0:a=1[a] -map [v] -map [a] " +
           kEncode + " " + kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"join_one", concat_segments_args({"/w/a.mp4"}, "/w/o.mp4"),
       "-y -i file:/w/a.mp4 -filter_complex [0:v]concat=n=1:v=1:a=0[v];[0:a]concat=n=1:v=0:a=1[a] "
       "-map [v] -map [a] " +
           kEncode + " " + kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"join_mixed_span_and_whole",
       concat_mixed_args({{"/w/a.mp4", 2.5, 4}, {"/w/b.mp4", std::nullopt, std::nullopt}},
                         "/w/o.mp4"),
       "-y -ss 2.5 -t 1.5 -i file:/w/a.mp4 -i file:/w/b.mp4 -filter_complex "
       "[0:v]setpts=PTS-STARTPTS[v0];[1:v]setpts=PTS-STARTPTS[v1];"
       "[0:a]aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo,asetpts=PTS-"
       "STARTPTS[a0];"
       "[1:a]aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo,asetpts=PTS-"
       "STARTPTS[a1];"
       "[v0][v1]concat=n=2:v=1:a=0[v];[a0][a1]concat=n=2:v=0:a=1[a] -map [v] -map [a] " +
           kEncode + " " + kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"join_by_stream_copy", stream_copy_join_args("/w/list.txt", "/w/final.mp4"),
       "-y -copyts -f concat -safe 0 -i file:/w/list.txt -c copy file:/w/final.mp4"},
      {"overlay_sized",
       live_overlay_args(
           {"/s/a.mp4", "/w/overlay_frame_%04d.png", "/w/live.mp4", 2, 1.5, 12, 1920, 1080, true}),
       "-y -ss 2 -i file:/s/a.mp4 -framerate 12 -i file:/w/overlay_frame_%04d.png -filter_complex "
       "[0:v]scale=1920:1080[bg];[bg][1:v]overlay=x=0:y=0:eof_action=pass:format=auto[ov];[ov]"
       "scale=out_range=tv:out_color_matrix=bt709,format=yuv420p[v] -map [v] -map 0:a:0? -t 1.5 "
       "-r 25 " +
           kEncode + " -c:a aac -b:a 128k -shortest " + kColour + " file:/w/live.mp4"},
      {"overlay_unsized_silent",
       live_overlay_args({"/s/a.mp4", "/w/p_%04d.png", "/w/live.mp4", 0, 2, 25, 0, 1080, false}),
       "-y -ss 0 -i file:/s/a.mp4 -framerate 25 -i file:/w/p_%04d.png -f lavfi -i " + silent +
           " -filter_complex [0:v]" + even +
           "[bg];[bg][1:v]overlay=x=0:y=0:eof_action=pass:format=auto[ov];[ov]"
           "scale=out_range=tv:out_color_matrix=bt709,format=yuv420p[v] -map [v] -map 2:a -t 2 "
           "-r 25 " +
           kEncode + " -c:a aac -b:a 128k -shortest " + kColour + " file:/w/live.mp4"},
      {"freeze_still", extract_frame_args("/s/a.mp4", 7.5, "scale=320:240", "/w/frozen.png"),
       "-y -ss 7.5 -i file:/s/a.mp4 -vf scale=320:240 -frames:v 1 file:/w/frozen.png"},
      {"freeze_with_frames_in_the_sources_sound",
       frozen_segment_args("/w/frozen.png", "/w/overlay_frame_%04d.png", 12, {48000, "mono"}, 3,
                           "/w/frozen_segment.mp4"),
       "-y -i file:/w/frozen.png -framerate 12 -i file:/w/overlay_frame_%04d.png -f lavfi "
       "-i anullsrc=channel_layout=mono:sample_rate=48000 -filter_complex "
       "[0:v]scale=trunc(iw/2)*2:trunc(ih/2)*2:out_range=tv:out_color_matrix=bt709,format=yuv420p,"
       "loop=loop=-1:size=1[bg];[bg][1:v]overlay=0:0:format=auto,format=yuv420p[v] -map [v] "
       "-map 2:a -t 3 -r 25 " +
           kEncode + " " + kColour + " -c:a aac -b:a 128k -shortest file:/w/frozen_segment.mp4"},
      {"freeze_without_frames",
       frozen_segment_args("/w/frozen.png", std::nullopt, 0, {}, 2, "/w/f.mp4"),
       "-y -i file:/w/frozen.png -f lavfi -i " + silent +
           " -filter_complex [0:v]scale=trunc(iw/2)*2:trunc(ih/2)*2:out_range=tv:"
           "out_color_matrix=bt709,format=yuv420p,loop=loop=-1:size=1[v] -map [v] -map 1:a -t 2 "
           "-r 25 " +
           kEncode + " " + kColour + " -c:a aac -b:a 128k -shortest file:/w/f.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(c.args), c.expected) << c.name;
}

TEST(RenderArguments, ConcatListAndNumbers) {
  EXPECT_EQ(concat_list_text({}), "");
  EXPECT_EQ(concat_list_text({"/tmp/it's/a.mp4", "/w/b.mp4"}),
            "file 'file:/tmp/it'\\''s/a.mp4'\nfile 'file:/w/b.mp4'\n");
  const std::pair<double, const char*> numbers[] = {
      {3.0, "3"},
      {0.08, "0.08"},
      {12.5, "12.5"},
      {0.1, "0.1"},
      {1e-7, "0.0000001"},
      {-2.0, "-2"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1000000000000000000000"},
  };
  for (const auto& [value, text] : numbers) EXPECT_EQ(number_text(value), text) << text;
  const auto line = failure_line("loop_segment", 1, {"-i", "a \"b\"\\c\n"}, "bad\xFF");
  EXPECT_EQ(line,
            "[loop_segment] ffmpeg failed (exit Some(1)) for args [\"-i\", \"a \\\"b\\\"\\\\c\\n\"]"
            "\nstderr: bad\xEF\xBF\xBD\n");
  EXPECT_EQ(failure_line("t", std::nullopt, {}, ""),
            "[t] ffmpeg failed (exit None) for args []\nstderr: \n");
}

}  // namespace
