/*
 * Compares the ffmpeg argument lists built for segments, loops, joins, overlays, freezes and sound
 * with their full expected text; ffmpeg itself is not run. The constants and small helpers hold
 * the groups that recur, and each case puts them together in the order its builder must use. Order
 * is part of the check, because ffmpeg applies options to the next input or output named after
 * them. The last test covers the texts around those lists: the concat file, the numbers and the
 * failure line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/render/clip_render.hpp"
#include "video/render/joins.hpp"
#include "video/render/overlays.hpp"
#include "video/render/segments.hpp"

namespace {

using namespace video::clip;
using Args = std::vector<std::string>;

// The fixed groups as they stand in every list below.
// Half the usable cores per encode, at least two.
const std::string kEncode = "-c:v libx264 -preset veryfast -crf 20 -threads " +
                            std::to_string(x264_threads()) + " -pix_fmt yuv420p";
// Kept apart from the encoder group because the place differs: segments, loops and joins have it
// right after the encoder options, while overlays with sound have it after the sound options.
// These options label the stream, and the filters have to deliver matching pixels.
const std::string kColour =
    "-color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709";
// Used by segments, loops and joins. Overlays and freezes write -r 25 before the encoder options,
// so they spell their parts out. A segment without sound still carries the aac options next to
// -an.
const std::string kRateSound = "-r 25 -c:a aac -b:a 128k";
// Each output frame the nearest source frame.
const std::string kNear = "setpts='PTS-if(gt(FR,0),0.5/(FR*TB),0)',fps=25:round=up:start_time=0";
// With this option ffmpeg keeps the frames between the keyframe it seeks to and the requested
// start, with timestamps before zero. The nearest picture to the start can be one of them, and
// accurate seeking would drop it; start_time=0 in kNear then sets where the output begins. The
// joined spans and the sound list use a plain -ss.
const std::string kSeek = "-noaccurate_seek -ss";

// The page's frames converted once with the clip's matrix, then laid over `bg`.
std::string ontop(const std::string& bg, const std::string& eof, const std::string& out,
                  const std::string& overlay = "1:v", const std::string& converted = "ovl") {
  // The overlay goes through RGBA to yuva420p so that its transparency survives the conversion.
  // With `eof` set to "pass" the bare background goes on once the overlay ends, while "repeat"
  // holds its last picture. A graph with two overlays needs different labels, which is why the
  // input and the converted name can be replaced.
  return "[" + overlay + "]format=rgba,scale=out_color_matrix=bt709:out_range=tv,format=yuva420p[" +
         converted + "];[" + bg + "][" + converted + "]overlay=x=0:y=0:eof_action=" + eof +
         ":format=yuv420,format=yuv420p[" + out + "]";
}

// Overlay frames reach ffmpeg as raw pictures of their size on its standard input.
OverlaySequence frames(std::int64_t width, std::int64_t height) {
  // Only the size shows up in the expected lists. The picture's path does not, because the pixels
  // arrive through the pipe.
  return {{"/w/overlay_frame_0000.png"}, width, height, "drawing"};
}
// Raw pixels have no header, so format, size and rate must be given, and must stand before -i to
// apply to this input. The rate is that of the drawing, which may differ from the output's: 12
// against 25.
std::string raw(const std::string& size, const std::string& fps) {
  return "-f rawvideo -pixel_format rgba -video_size " + size + " -framerate " + fps + " -i pipe:0";
}

// Adds no quoting. The single quotes in kNear belong to the argument itself: ffmpeg's filter
// parser needs them to keep the commas of the expression from ending the filter.
std::string joined(const Args& args) {
  std::string out;
  for (const auto& a : args) out += (out.empty() ? "" : " ") + a;
  return out;
}

// The builder runs while the table is filled, so a row holds finished arguments and the loop only
// compares.
struct GoldenCase {
  const char* name;
  Args args;
  std::string expected;  // arguments joined by single blanks
};

// A freeze keeps one frame with trim, repeats it endlessly with loop and numbers the copies at 25
// per second, so -t and -frames:v are what end it. Rings are laid on before the loop and are
// therefore blended once; the drawing comes after it because its pictures change. An overlay
// offset of -0.02 becomes setpts=PTS-0.02/TB, which moves the drawing earlier by that many
// seconds.
TEST(RenderArguments, GoldenLists) {
  // yuv420p halves the colour planes both ways, so x264 refuses odd sizes. 641 becomes
  // trunc(320.5)*2, or 640. This filter also steps in when no full size is given: a width of 1280
  // without a height, or a width of 0 beside 1080, is ignored.
  const std::string even = "scale=trunc(iw/2)*2:trunc(ih/2)*2";
  // A generated stereo track stands in for missing sound, so that the joins find an audio stream
  // in each segment. Its input number depends on what comes before it: 1:a after a lone source,
  // 2:a when the overlay is input 1.
  const std::string silent = "anullsrc=channel_layout=stereo:sample_rate=44100";
  // Lengths are derived: 4 to 9.5 gives -t 5.5, and without a start the end itself is the length.
  // Frame limits pass through unchanged. The sound list reads from half a second ahead and trims
  // that off again: the span at 5 lasting 2 is read from 4.5 for 2.5 and loses 0.5, while the one
  // at 0.2 is read from the file's start for 4.2 and loses 0.2. Around the flagged cut before the
  // last span, the earlier one fades out from 1.99, which is 2 minus 0.01, and the later one fades
  // in.
  const GoldenCase cases[] = {
      {"segment_with_sound",
       encode_segment_args(
           {"/s/a.mp4", 4, 9.5, std::nullopt, std::nullopt, std::nullopt, true, "/w/o.mp4"}),
       "-y " + kSeek + " 4 -i file:/s/a.mp4 -t 5.5 -map 0:v:0 -vf " + kNear + "," + even +
           " -map 0:a:0? " + kEncode + " " + kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"segment_end_only",
       encode_segment_args({"/s/a.mp4", std::nullopt, 6, std::nullopt, std::nullopt, std::nullopt,
                            true, "/w/o.mp4"}),
       "-y -i file:/s/a.mp4 -t 6 -map 0:v:0 -vf " + kNear + "," + even + " -map 0:a:0? " + kEncode +
           " " + kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"segment_start_only_zero",
       encode_segment_args({"/s/a.mp4", 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            true, "/w/o.mp4"}),
       "-y " + kSeek + " 0 -i file:/s/a.mp4 -map 0:v:0 -vf " + kNear + "," + even +
           " -map 0:a:0? " + kEncode + " " + kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"segment_scaled_silent_with_frame_limit",
       encode_segment_args({"/s/a.mp4", 0.1, 0.2, 3, 1280, 720, false, "/w/o.mp4"}),
       "-y " + kSeek + " 0.1 -i file:/s/a.mp4 -f lavfi -i " + silent +
           " -t 0.1 -frames:v 3 -filter_complex [0:v]" + kNear +
           ",scale=1280:720[v] -map [v] -map 1:a:0 "
           "-shortest " +
           kEncode + " " + kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"segment_odd_size_made_even",
       encode_segment_args({"/s/a.mp4", 1, 2, std::nullopt, 641, 361, true, "/w/o.mp4"}),
       "-y " + kSeek + " 1 -i file:/s/a.mp4 -t 1 -filter_complex [0:v]" + kNear +
           ",scale=640:360[v] -map [v] -map "
           "0:a:0? " +
           kEncode + " " + kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"segment_width_without_height",
       encode_segment_args({"/s/a.mp4", 1, 2, std::nullopt, 1280, std::nullopt, true, "/w/o.mp4"}),
       "-y " + kSeek + " 1 -i file:/s/a.mp4 -t 1 -map 0:v:0 -vf " + kNear + "," + even +
           " -map 0:a:0? " + kEncode + " " + kColour + " " + kRateSound + " file:/w/o.mp4"},
      {"loop_with_sound", loop_segment_args("/w/p.mp4", "/w/l.mp4", 3, true),
       "-y -stream_loop -1 -i file:/w/p.mp4 -map 0:v:0 -vf " + kNear + "," + even +
           " -map 0:a:0? -t 3 " + kEncode + " " + kColour + " " + kRateSound + " file:/w/l.mp4"},
      {"loop_silent", loop_segment_args("/w/p.mp4", "/w/l.mp4", 0.0000001, false),
       "-y -stream_loop -1 -i file:/w/p.mp4 -f lavfi -i " + silent + " -map 0:v:0 -vf " + kNear +
           "," + even + " -map 1:a:0 -t 0.0000001 " + kEncode + " " + kColour + " " + kRateSound +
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
       "-y -f concat -safe 0 -i file:/w/list.txt -c copy file:/w/final.mp4"},
      {"overlay_sized",
       live_overlay_args({"/s/a.mp4", frames(1920, 1080), "/w/live.mp4", 2, 1.5, 12, 1920, 1080,
                          true, std::nullopt, false}),
       "-y " + kSeek + " 2 -i file:/s/a.mp4 " + raw("1920x1080", "12") +
           " -filter_complex "
           "[0:v]" +
           kNear + ",scale=1920:1080,format=yuv420p[bg];" + ontop("bg", "pass", "v") +
           " -map [v] -map 0:a:0? -t 1.5 -r 25 " + kEncode + " -c:a aac -b:a 128k -shortest " +
           kColour + " file:/w/live.mp4"},
      {"overlay_unsized_silent",
       live_overlay_args({"/s/a.mp4", frames(640, 360), "/w/live.mp4", 0, 2, 25, 0, 1080, false,
                          std::nullopt, false}),
       "-y " + kSeek + " 0 -i file:/s/a.mp4 " + raw("640x360", "25") + " -f lavfi -i " + silent +
           " -filter_complex [0:v]" + kNear + "," + even + ",format=yuv420p[bg];" +
           ontop("bg", "pass", "v") + " -map [v] -map 2:a -t 2 -r 25 " + kEncode +
           " -c:a aac -b:a 128k -shortest " + kColour + " file:/w/live.mp4"},
      {"overlay_picture_only_piece",
       live_overlay_args(
           {"/s/a.mp4", frames(320, 240), "/w/live.mp4", 1, 2, 25, 320, 240, false, 50, true}),
       "-y " + kSeek + " 1 -i file:/s/a.mp4 " + raw("320x240", "25") +
           " -filter_complex "
           "[0:v]" +
           kNear + ",scale=320:240,format=yuv420p[bg];" + ontop("bg", "pass", "v") +
           " -map [v] -an -t 2 -frames:v 50 -r 25 " + kEncode + " " + kColour +
           " file:/w/live.mp4"},
      {"overlay_piece_starting_inside_a_frame",
       live_overlay_args({"/s/a.mp4", frames(320, 240), "/w/live.mp4", 3, 0.5, 25, 320, 240, false,
                          13, true, -0.02}),
       "-y " + kSeek + " 3 -i file:/s/a.mp4 " + raw("320x240", "25") + " -filter_complex [0:v]" +
           kNear + ",scale=320:240,format=yuv420p[bg];[1:v]setpts=PTS-0.02/TB[shifted];" +
           ontop("bg", "pass", "v", "shifted") + " -map [v] -an -t 0.5 -frames:v 13 -r 25 " +
           kEncode + " " + kColour + " file:/w/live.mp4"},
      {"segment_picture_only_piece",
       encode_segment_args({"/s/a.mp4", 4, 9.5, 138, 320, 240, false, "/w/o.mp4", true}),
       "-y " + kSeek +
           " 4 -i file:/s/a.mp4 -t 5.5 -frames:v 138 -filter_complex "
           "[0:v]" +
           kNear + ",scale=320:240[v] -map [v] -an " + kEncode + " " + kColour + " " + kRateSound +
           " file:/w/o.mp4"},
      {"freeze_with_frames_and_poster",
       frozen_segment_args({"/s/a.mp4", 7.5, "scale=320:240", frames(320, 240), 12, 3, 75,
                            "/w/frozen_segment.mp4", "/w/thumbnail.jpg", std::nullopt}),
       "-y " + kSeek + " 7.5 -i file:/s/a.mp4 " + raw("320x240", "12") + " -filter_complex [0:v]" +
           kNear +
           ",trim=end_frame=1,scale=320:240,format=yuv420p,loop=loop=-1:size=1,"
           "setpts=N/(25*TB)[still];" +
           ontop("still", "repeat", "held") +
           ";[held]split[v][shot];[shot]trim=end_frame=1,scale=480:-1:in_color_matrix=bt709:"
           "in_range=tv:out_color_matrix=bt601:out_range=pc,format=yuvj420p[p] -map [v] -an -t 3 "
           "-frames:v 75 -r 25 " +
           kEncode + " " + kColour +
           " file:/w/frozen_segment.mp4 -map [p] -frames:v 1 -q:v 3 file:/w/thumbnail.jpg"},
      {"freeze_with_the_rings_under_the_drawing",
       frozen_segment_args({"/s/a.mp4", 7.5, "scale=320:240", frames(320, 240), 12, 3, 76,
                            "/w/frozen_segment.mp4", std::nullopt,
                            OverlaySequence{{"/w/ring.png"}, 320, 240, "tracking"}}),
       "-y " + kSeek + " 7.5 -i file:/s/a.mp4 " + raw("320x240", "12") +
           " -f rawvideo -pixel_format rgba -video_size 320x240 -i "
           "file:/w/frozen_segment_rings.rgba -filter_complex [0:v]" +
           kNear + ",trim=end_frame=1,scale=320:240,format=yuv420p[picture];" +
           ontop("picture", "repeat", "ringed", "2:v", "rings") +
           ";[ringed]loop=loop=-1:size=1,setpts=N/(25*TB)[still];" + ontop("still", "repeat", "v") +
           " -map [v] -an -t 3 -frames:v 76 -r 25 " + kEncode + " " + kColour +
           " file:/w/frozen_segment.mp4"},
      {"freeze_without_frames",
       frozen_segment_args({"/s/a.mp4", 2, std::nullopt, std::nullopt, 0, 2, 50, "/w/f.mp4",
                            std::nullopt, std::nullopt}),
       "-y " + kSeek + " 2 -i file:/s/a.mp4 -filter_complex [0:v]" + kNear + ",trim=end_frame=1," +
           even +
           ",format=yuv420p,loop=loop=-1:size=1,setpts=N/(25*TB)[v] -map [v] -an -t 2 -frames:v "
           "50 -r 25 " +
           kEncode + " " + kColour + " file:/w/f.mp4"},
      // Each file's span is decoded from a while before it (from its start when that is
      // near), and the spans on either side of a cut meet through a fade.
      {"sound_of_the_whole_clip",
       encode_sound_args({{"/s/a.mp4", 0.2, 4},
                          {std::nullopt, 0, 3},
                          {"/s/a.mp4", 5, 2},
                          {"/s/a.mp4", 8, 1, true}},
                         {48000, "mono"}, "/w/sound.m4a"),
       "-y -t 4.2 -i file:/s/a.mp4 -ss 4.5 -t 2.5 -i file:/s/a.mp4 -ss 7.5 -t 1.5 -i "
       "file:/s/a.mp4 -filter_complex "
       "[0:a]atrim=start=0.2,asetpts=PTS-STARTPTS,aformat=sample_fmts=fltp:sample_rates=48000:"
       "channel_layouts=mono,apad,atrim=duration=4,asetpts=PTS-STARTPTS[a0];anullsrc=channel_"
       "layout=mono:sample_rate=48000,atrim=duration=3,asetpts=PTS-STARTPTS[a1];[1:a]atrim=start="
       "0.5,asetpts=PTS-STARTPTS,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=mono,"
       "apad,atrim=duration=2,asetpts=PTS-STARTPTS,afade=t=out:st=1.99:d=0.01[a2];[2:a]atrim="
       "start=0.5,asetpts=PTS-STARTPTS,aformat=sample_fmts=fltp:sample_rates=48000:channel_"
       "layouts=mono,apad,atrim=duration=1,asetpts=PTS-STARTPTS,afade=t=in:d=0.01[a3];[a0][a1][a2]"
       "[a3]concat=n=4:v=0:a=1[a] -map [a] -c:a aac -b:a 128k file:/w/sound.m4a"},
      {"pictures_joined_with_the_sound",
       join_pictures_and_sound_args("/w/list.txt", "/w/sound.m4a", "/w/final.mp4"),
       "-y -f concat -safe 0 -i file:/w/list.txt -i file:/w/sound.m4a -map 0:v:0 -map 1:a:0 -c "
       "copy -movflags +faststart file:/w/final.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(c.args), c.expected) << c.name;
}

TEST(RenderArguments, ConcatListAndNumbers) {
  // No files give an empty text, without even a line end.
  EXPECT_EQ(concat_list_text({}), "");
  // Inside single quotes the concat format has no escape, so a quote in a path closes the text,
  // adds \' and opens it again. The file: prefix makes ffmpeg take the rest as a plain path, and
  // each entry ends its own line.
  EXPECT_EQ(concat_list_text({"/tmp/it's/a.mp4", "/w/b.mp4"}),
            "file 'file:/tmp/it'\\''s/a.mp4'\nfile 'file:/w/b.mp4'\n");
  // Numbers come out in the fewest digits that read back as the same double, and never with an
  // exponent: 1e-7 is written out, and 0.1 + 0.2 needs all 17 digits. A whole number has no
  // decimal point. The loop_silent case above relies on this for its -t.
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
  // Arguments are quoted, with quotes, backslashes and line ends escaped, so the list stays on one
  // line. The byte FF is not valid UTF-8 and is replaced by U+FFFD, whose three bytes are EF BF
  // BD.
  const auto line = failure_line("loop_segment", 1, {"-i", "a \"b\"\\c\n"}, "bad\xFF");
  EXPECT_EQ(line,
            "[loop_segment] ffmpeg failed (exit Some(1)) for args [\"-i\", \"a \\\"b\\\"\\\\c\\n\"]"
            "\nstderr: bad\xEF\xBF\xBD\n");
  // Without an exit code the line says None, and empty arguments or error output leave the frame
  // of the message as it is.
  EXPECT_EQ(failure_line("t", std::nullopt, {}, ""),
            "[t] ffmpeg failed (exit None) for args []\nstderr: \n");
}

}  // namespace
