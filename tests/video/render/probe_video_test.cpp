/*
 * Checks what the program reports about a video file and how it refuses what it cannot use. Tests
 * either call commands by name through a TestShell and the command table, so that arguments, file
 * access and failure texts are covered together, or call functions in video::probe and video::clip
 * directly, where a document, a fraction or a time limit can be handed in. Fixtures are made on
 * the spot in the shell's own directory. Refusals are compared by their exact text, so a change of
 * wording has to be made here too.
 */
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <future>
#include <latch>
#include <thread>

#include "app/runtime.hpp"
#include "composition/command_table.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"
#include "video/render/probe.hpp"
#include "video/render_media.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace render_media;
using testing_support::TestShell;

// One row of expectations. Length, size, picture codec and pixel format are the same for each
// fixture and stand as constants in the loop; only what differs is kept here.
struct FixtureCase {
  const char* name;
  Fixture fixture;
  double fps;
  bool has_audio;
  const char* audio_codec;  // nullptr: null
};

TEST(ProbeVideo, DescribesEachFixture) {
  TestShell shell;
  const FixtureCase cases[] = {
      {"sound_48k", Fixture::Sine48k, 25, true, "aac"},
      {"video_only", Fixture::VideoOnly, 25, false, nullptr},
      {"ntsc_rate", Fixture::Ntsc, 30000.0 / 1001.0, true, "aac"},
      {"mono", Fixture::Mono, 25, true, "aac"},
  };
  const auto table = composition::build_command_table();
  for (const auto& c : cases) {
    const auto file = make_fixture(shell.dir.path(), c.fixture);
    const auto answer = shell.call(table, "probe_video", {{"path", file.string()}});
    // A refusal's value is a text, and looking up a key in a JSON string throws, so the test stops
    // here instead of going on to the fields.
    ASSERT_TRUE(answer.resolved) << c.name << ": " << answer.value.dump();
    const json& m = answer.value;
    EXPECT_EQ(m["fileName"], file.filename().string()) << c.name;
    EXPECT_NEAR(m["durationSec"].get<double>(), 3.0, 0.1) << c.name;
    EXPECT_EQ(m["width"], 320) << c.name;
    EXPECT_EQ(m["height"], 240) << c.name;
    // Tight enough to tell the exact fraction from a rounded one: 30000/1001 is 29.97002997..., so
    // an answer of 29.97 would fail.
    EXPECT_NEAR(m["fps"].get<double>(), c.fps, 1e-9) << c.name;
    // ffprobe names a family of formats in one comma-separated text, so mp4 is searched for inside
    // it.
    EXPECT_NE(m["container"].get<std::string>().find("mp4"), std::string::npos) << c.name;
    EXPECT_EQ(m["codecName"], "h264") << c.name;
    // Lookup in a const json does not add a missing key, so the record must carry audioCodec even
    // for the silent fixture, holding null.
    EXPECT_EQ(m["audioCodec"], c.audio_codec ? json(c.audio_codec) : json(nullptr)) << c.name;
    EXPECT_EQ(m["hasAudio"], c.has_audio) << c.name;
    EXPECT_GT(m["bitRate"].get<std::int64_t>(), 0) << c.name;
    EXPECT_EQ(m["pixFmt"], "yuv420p") << c.name;
    EXPECT_EQ(m["fileSizeBytes"], fs::file_size(file)) << c.name;
  }
}

TEST(ProbeVideo, RefusesWhatIsNoVideo) {
  TestShell shell;
  const auto table = composition::build_command_table();
  struct Refusal {
    fs::path path;
    const char* text;
  };
  // A path that exists but holds no video gets the format text, and the directory counts as such a
  // path. A missing file and a relative path both get the "not found" text.
  const Refusal cases[] = {
      {make_fixture(shell.dir.path(), Fixture::TextFile),
       "This file doesn't look like a supported video"},
      {shell.dir.path() / "deleted.mp4", "Source file not found"},
      {"relative.mp4", "Source file not found"},
      {shell.dir.path(), "This file doesn't look like a supported video"},
  };
  for (const auto& c : cases) {
    const auto answer = shell.call(table, "probe_video", {{"path", c.path.string()}});
    EXPECT_FALSE(answer.resolved) << c.path;
    EXPECT_EQ(answer.value, c.text) << c.path;
  }
  // An object without the key is a different failure from a path that leads nowhere: the text
  // names both the key and the command.
  const auto no_path = shell.call(table, "probe_video", json::object());
  EXPECT_EQ(no_path.value,
            "invalid args `path` for command `probe_video`: command probe_video missing required "
            "key path");
}

// Files that are no video: empty, text, cut off before their index, a picture.
std::vector<std::pair<const char*, fs::path>> not_videos(const fs::path& dir) {
  const auto text = make_fixture(dir, Fixture::TextFile);
  const auto empty = dir / "empty.mp4";
  testing_support::write_file(empty, "");
  const auto whole = make_fixture(dir, Fixture::Sine48k);
  const auto cut = dir / "cut.mp4";
  // Only the first 4000 bytes are kept. The fixture has to be longer than that, or the copy would
  // be whole and playable.
  testing_support::write_file(cut, testing_support::read_file(whole).substr(0, 4000));
  const auto png = dir / "picture.png";
  // ffmpeg picks the picture format from the output's extension, so the file is written as .png
  // first and gets its misleading .mp4 name afterwards.
  ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1", png.string()});
  const auto picture = dir / "picture.mp4";
  fs::rename(png, picture);
  return {{"empty", empty}, {"text", text}, {"cut_off", cut}, {"picture", picture}};
}

// The empty, cut and picture files all end in .mp4, so a command that went by the name would let
// them through.
TEST(ProbeVideo, FilesThatAreNoVideoAreRefusedByEveryCommand) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const std::string refusal = "This file isn't a supported video format.";
  for (const auto& [name, file] : not_videos(shell.dir.path())) {
    SCOPED_TRACE(name);
    const std::string path = file.string();
    const auto probe = shell.call(table, "probe_video", {{"path", path}});
    EXPECT_FALSE(probe.resolved);
    // What ffprobe cannot read at all keeps the probe's own text.
    EXPECT_EQ(probe.value, std::string(name) == "picture"
                               ? refusal
                               : "This file doesn't look like a supported video");
    for (const char* command : {"ensure_playable_source", "ensure_scrubbing_copy"}) {
      const auto answer = shell.call(table, command, {{"path", path}});
      EXPECT_FALSE(answer.resolved) << command;
      EXPECT_EQ(answer.value, refusal) << command;
    }
    // Apart from the source these arguments describe an ordinary clip, with the pause at 1 lying
    // between 0 and 2, so that the refusal comes from the file.
    const auto saved = shell.call(table, "save_clip",
                                  {{"source", path},
                                   {"sourceDisplayName", "match.mp4"},
                                   {"clipName", "Clip 1"},
                                   {"startSec", 0},
                                   {"endSec", 2},
                                   {"pausePointSec", 1},
                                   {"createdAt", "2026-05-01T10:00:00.000Z"},
                                   {"locationType", "workspace"},
                                   {"locationId", nullptr},
                                   {"freezeDurationSec", 1}});
    EXPECT_FALSE(saved.resolved);
    EXPECT_EQ(saved.value, refusal);
  }
  const auto clips = shell.dir.path() / "data" / "Library" / "Clips";
  // The order matters: is_empty throws for a directory that does not exist, and a library that was
  // never created is as good a result as an empty one.
  EXPECT_TRUE(!fs::exists(clips) || fs::is_empty(clips)) << "nothing was saved";
}

// Nothing in a row says whether success or failure is expected. The result decides which form is
// compared, so the wrong outcome shows up as a text that does not match.
struct DocCase {
  const char* name;
  const char* json_text;
  const char* expected;  // the record as JSON, or the failure text
};

TEST(ProbeVideo, ReadsFfprobeDocuments) {
  // ffprobe writes many numbers as texts, and each field accepts one form only. A duration of
  // "2.5" is read but a bare 3 gives 0.0, while a width of 640 is read but "640" gives 0. A size
  // of "+99" becomes 99 and "-1" becomes 0, yet a bit rate of "-12" is kept and "N/A" turns into
  // null. A sound codec that is no text gives null, though hasAudio stays true.
  const DocCase cases[] = {
      {"audio_before_video",
       R"({"streams":[{"codec_type":"audio","codec_name":"opus"},{"codec_type":"video","codec_name":"vp9","width":640,"height":360,"r_frame_rate":"25/1","pix_fmt":"yuv420p"}],
           "format":{"duration":"2.5","format_name":"matroska,webm","bit_rate":"N/A","size":"+99"}})",
       R"({"fileName":"a.mkv","durationSec":2.5,"width":640,"height":360,"fps":25.0,"container":"matroska,webm","codecName":"vp9","audioCodec":"opus","hasAudio":true,"bitRate":null,"pixFmt":"yuv420p","fileSizeBytes":99})"},
      {"no_format_section",
       R"({"streams":[{"codec_type":"video","width":"640","r_frame_rate":"0/0"}]})",
       R"({"fileName":"a.mkv","durationSec":0.0,"width":0,"height":0,"fps":0.0,"container":"unknown","codecName":"unknown","audioCodec":null,"hasAudio":false,"bitRate":null,"pixFmt":null,"fileSizeBytes":0})"},
      {"numbers_where_texts_belong",
       R"({"streams":[{"codec_type":"video"},{"codec_type":"audio","codec_name":7}],"format":{"duration":3,"bit_rate":"-12","size":"-1"}})",
       R"({"fileName":"a.mkv","durationSec":0.0,"width":0,"height":0,"fps":0.0,"container":"unknown","codecName":"unknown","audioCodec":null,"hasAudio":true,"bitRate":-12,"pixFmt":null,"fileSizeBytes":0})"},
      {"audio_only", R"({"streams":[{"codec_type":"audio"}],"format":{}})",
       "No video stream found in this file"},
      {"streams_not_an_array", R"({"streams":{},"format":{}})",
       "No video stream found in this file"},
      {"not_json", "Invalid data found", "Could not read this file's details"},
  };
  // The path only supplies the record's file name. Since whole dumps are compared, number types
  // count as well: 25.0 is not the same text as 25.
  for (const auto& c : cases) {
    auto m = video::probe::metadata_from_probe("/v/a.mkv", c.json_text);
    if (m.ok()) {
      // Keys in the record's own order.
      EXPECT_EQ(nlohmann::ordered_json(*m).dump(), c.expected) << c.name;
    } else {
      EXPECT_EQ(m.error().message, c.expected) << c.name;
    }
  }
}

TEST(ProbeVideo, ParsesFrameRates) {
  // Exactly two parts are needed, so "25" and "1/2/3" give 0. An unreadable numerator or a zero
  // denominator also gives 0, but an unreadable denominator counts as 1, which makes "50/x" 50.
  // Signs and exponents are read: "1e1/4" is 10/4, or 2.5.
  const std::pair<const char*, double> cases[] = {
      {"30000/1001", 30000.0 / 1001.0},
      {"25/1", 25},
      {"0/0", 0},
      {"25", 0},
      {"", 0},
      {"1/2/3", 0},
      {"x/2", 0},
      {"50/x", 50},
      {"+5/2", 2.5},
      {"1e1/4", 2.5},
  };
  for (const auto& [text, fps] : cases)
    EXPECT_DOUBLE_EQ(video::probe::parse_fraction(text), fps) << text;
}

TEST(ClipProbes, SoundAndDurationOfEachFixture) {
  TestShell shell;
  const auto dir = shell.dir.path();
  const auto sine = make_fixture(dir, Fixture::Sine48k);
  const auto silent = make_fixture(dir, Fixture::VideoOnly);
  const auto mono = make_fixture(dir, Fixture::Mono);
  const auto text = make_fixture(dir, Fixture::TextFile);

  EXPECT_TRUE(video::clip::has_audio_stream(sine));
  EXPECT_FALSE(video::clip::has_audio_stream(silent));
  // A missing file answers like a silent one here; this call has no separate failure.
  EXPECT_FALSE(video::clip::has_audio_stream(dir / "gone.mp4"));

  auto d = video::clip::probe_duration_sec(sine);
  ASSERT_TRUE(d.ok());
  EXPECT_NEAR(*d, 3.0, 0.1);
  EXPECT_EQ(video::clip::probe_duration_sec(text).error().message,
            "Could not read this file's details.");

  // Two layers are checked: the outer result says whether the probe worked, the inner optional
  // whether there is a sound stream. The silent fixture below succeeds with an empty optional.
  auto stereo48 = video::clip::probe_audio_format(sine);
  ASSERT_TRUE(stereo48.ok() && stereo48->has_value());
  EXPECT_EQ((*stereo48)->sample_rate, 48000);
  EXPECT_EQ((*stereo48)->channel_layout, "stereo");
  auto mono44 = video::clip::probe_audio_format(mono);
  ASSERT_TRUE(mono44.ok() && mono44->has_value());
  EXPECT_EQ((*mono44)->sample_rate, 44100);
  EXPECT_EQ((*mono44)->channel_layout, "mono");
  auto none = video::clip::probe_audio_format(silent);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  // A file the probe cannot read is a failure, never "silent".
  auto unreadable = video::clip::probe_audio_format(text);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().message, "Could not read this file's sound.");
}

TEST(SourceChecks, OnlyFilesTheProgramMayReadAreLookedAt) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto video = make_fixture(shell.dir.path(), Fixture::VideoOnly);
  // The copy lies in the clip library inside the shell's data directory.
  const auto own = shell.dir.path() / "data" / "Library" / "Clips" / "c" / "clip.mp4";
  fs::create_directories(own.parent_path());
  fs::copy_file(video, own);
  struct Case {
    const char* name;
    fs::path path;
    bool readable;  // by the program: the user's choice or its own file
  };
  const Case cases[] = {
      {"system_file", "/etc/passwd", false},
      {"process_environment", "/proc/self/environ", false},
      {"a_video_never_chosen", video, false},
      {"a_clip_of_its_own", own, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the clip is granted. The fixture it was copied from exists too, so the refusals for
    // that one come from the missing grant and not from a missing file.
    if (c.readable) shell.app.grant_file_access(c.path);
    const std::string path = c.path.string();
    EXPECT_EQ(shell.call(table, "source_exists", {{"path", path}}).value, c.readable);
    EXPECT_EQ(shell.call(table, "check_local_availability", {{"path", path}}).value,
              c.readable ? "local" : "unknown");
    const auto strip = shell.call(table, "start_local_thumbnail_generation",
                                  {{"source", path}, {"windowStartSec", 0}, {"windowEndSec", 1}});
    // Resolving only means that the job was started; its end is reported later by an event.
    EXPECT_EQ(strip.resolved, c.readable) << strip.value.dump();
    if (!c.readable) {
      EXPECT_EQ(strip.value, "Source file not found");
    }
  }
  // The one strip started ends before the shell goes.
  const auto done = [&] {
    for (const auto& [event, payload] : shell.app.events()) {
      if (event == "thumbnail-generation-done") return true;
    }
    return false;
  };
  // The steady clock keeps the limit right when the system time is changed. If the limit runs out,
  // the check after the loop fails instead of the test hanging.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(done());
}

TEST(SourceExists, AnswersWithinItsLimit) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto file = shell.dir.path() / "a.mp4";
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is looked at.
  std::ofstream(file) << "x";
  fs::create_symlink(shell.dir.path() / "gone", shell.dir.path() / "dangling");
  // Each absolute path asked for below is granted first, including those with nothing behind them,
  // so that false means "missing" and not "not permitted".
  for (const char* name : {"a.mp4", "b.mp4", "dangling", ""}) {
    shell.app.grant_file_access(name[0] != '\0' ? shell.dir.path() / name : shell.dir.path());
  }
  EXPECT_EQ(shell.call(table, "source_exists", {{"path", file.string()}}).value, true);
  EXPECT_EQ(shell.call(table, "source_exists", {{"path", shell.dir.path().string()}}).value, true);
  EXPECT_EQ(
      shell.call(table, "source_exists", {{"path", (shell.dir.path() / "b.mp4").string()}}).value,
      false);
  // The link itself exists, but the check follows it to its target, which does not.
  EXPECT_EQ(shell.call(table, "source_exists", {{"path", (shell.dir.path() / "dangling").string()}})
                .value,
            false);
  // Relative paths are missing, as for the probe and the renders, even where they would
  // name something from the program's working directory.
  for (const char* relative : {".", "b.mp4"}) {
    EXPECT_EQ(shell.call(table, "source_exists", {{"path", relative}}).value, false) << relative;
  }

  // A blocking pool that does not answer (every thread stuck, like a hanging volume).
  std::latch release(1);
  std::vector<std::future<void>> stuck;
  // Eight waiting tasks have to cover each thread of the pool. With a larger pool one thread would
  // stay free, the check would answer in time and the test would fail.
  for (int i = 0; i < 8; ++i) {
    auto task = std::make_shared<std::packaged_task<void()>>([&] { release.wait(); });
    stuck.push_back(task->get_future());
    boost::asio::post(shell.runtime.blocking, [task] { (*task)(); });
  }
  // Called directly rather than as a command, so that a limit of 200 ms can be passed. The file
  // exists, so only the blocked pool can keep the answer back.
  auto late = video::probe::source_exists(shell.ctx, file, std::chrono::milliseconds(200));
  // Released before the assertions, since a failed ASSERT returns at once and would leave the pool
  // threads waiting.
  release.count_down();
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().message, "timed_out");
  // The tasks use the latch by reference, and a packaged_task's future does not wait when
  // destroyed, so the wait is spelled out.
  for (auto& f : stuck) f.wait();
}

}  // namespace
