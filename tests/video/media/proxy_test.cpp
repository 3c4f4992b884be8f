/*
 * Checks the two derived files made from a source video: a proxy the web view can play, and a
 * small silent copy for scrubbing. Sources are encoded on the spot with ffmpeg, sent through the
 * command table, and the results probed for codec, size and keyframes. The expected file names are
 * worked out from the same cache key functions the application exposes. Marker text written over a
 * finished file shows whether a later call reused it. Other tests cover stopped, refused and
 * simultaneous conversions, and the decision on what counts as playable.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stop_token>
#include <thread>

#include "base/executables.hpp"
#include "composition/command_table.hpp"
#include "support/fake_app.hpp"
#include "video/media/playback_proxy.hpp"
#include "video/media/scrubbing_copy.hpp"
#include "video/render/media_paths.hpp"
#include "video/render_media.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace render_media;
using testing_support::TestShell;

// One second of a tiny picture with sound in a codec the web view cannot play.
fs::path make_unplayable(const fs::path& dir, const std::string& name, const char* sound) {
  const auto out = dir / name;
  // The container follows from the extension of the name and the sound codec from the argument, so
  // one helper makes both the PCM .mov and the FLAC .mkv. The picture stays 8-bit H.264, which
  // leaves the sound as the sole reason for a proxy.
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "libx264", "-preset",
          "ultrafast", "-pix_fmt", "yuv420p", "-c:a", sound, "-shortest", out.string()});
  return out;
}

// Repeats the directory name used by the application; the tests that expect no directory here
// depend on it being right.
fs::path proxy_dir(const TestShell& shell) {
  return shell.dir.path() / "data" / "playback-proxy-cache";
}

// Returns the answer's value whether the command succeeded or failed, so on failure it is the
// error message. Pass resolved to tell the two apart.
json ensure(TestShell& shell, const app::CommandTable& table, const std::string& path,
            bool* resolved = nullptr) {
  const auto answer = shell.call(table, "ensure_playable_source", {{"path", path}});
  if (resolved != nullptr) *resolved = answer.resolved;
  return answer.value;
}

TEST(PlaybackProxy, PlayableSourcesAnswerThemselves) {
  TestShell shell;
  const auto table = composition::build_command_table();
  struct Case {
    Fixture fixture;
    json codec;
  };
  // The second source has no sound at all, which must be reported as a null codec and not as a
  // reason to convert.
  for (const auto& c : {Case{Fixture::Sine48k, "aac"}, Case{Fixture::VideoOnly, nullptr}}) {
    const auto source = make_fixture(shell.dir.path(), c.fixture, 1);
    bool resolved = false;
    const auto answer = ensure(shell, table, source.string(), &resolved);
    ASSERT_TRUE(resolved) << answer.dump();
    EXPECT_EQ(answer,
              (json{{"path", source.string()}, {"proxied", false}, {"audioCodec", c.codec}}));
  }
  // Even the cache directory is missing, so answering for a playable source wrote nothing there.
  EXPECT_FALSE(fs::exists(proxy_dir(shell)));
}

TEST(PlaybackProxy, UnplayableSoundGetsAnH264AacProxy) {
  TestShell shell;
  const auto table = composition::build_command_table();
  struct Case {
    const char* name;
    const char* sound;
    const char* probed;
  };
  for (const auto& c :
       {Case{"pcm.mov", "pcm_s16le", "pcm_s16le"}, Case{"flac.mkv", "flac", "flac"}}) {
    const auto source = make_unplayable(shell.dir.path(), c.name, c.sound);
    // Computing the key here predicts the exact file name, so the test also fails if the naming
    // scheme changes.
    const auto key = video::paths::compute_cache_key(source);
    ASSERT_TRUE(key.ok());
    const auto expected = proxy_dir(shell) / (*key + "-v2.mp4");
    // A work file left by an interrupted run is replaced, never served.
    fs::create_directories(proxy_dir(shell));
    std::ofstream(proxy_dir(shell) / (*key + "-v2.mp4.tmp")) << "truncated";

    bool resolved = false;
    const auto answer = ensure(shell, table, source.string(), &resolved);
    ASSERT_TRUE(resolved) << c.name << ": " << answer.dump();
    // audioCodec names the sound of the source, for example pcm_s16le, although the proxy itself
    // carries aac.
    EXPECT_EQ(answer,
              (json{{"path", expected.string()}, {"proxied", true}, {"audioCodec", c.probed}}))
        << c.name;
    EXPECT_EQ(stream_value(expected, "v:0", "codec_name"), "h264") << c.name;
    EXPECT_EQ(stream_value(expected, "a:0", "codec_name"), "aac") << c.name;
    // The work file planted above must be gone as well, not just the one this run made.
    EXPECT_FALSE(fs::exists(proxy_dir(shell) / (*key + "-v2.mp4.tmp"))) << c.name;
  }
}

TEST(PlaybackProxy, ProxyIsReusedUntilTheSourceChanges) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto source = make_unplayable(shell.dir.path(), "pcm.mov", "pcm_s16le");
  const auto first = ensure(shell, table, source.string());
  const fs::path proxy = first["path"].get<std::string>();
  ASSERT_TRUE(fs::exists(proxy)) << first.dump();

  // A marker in place of the proxy shows the next call did not convert again.
  std::ofstream(proxy, std::ios::trunc) << "marker";
  EXPECT_EQ(ensure(shell, table, source.string()), first);
  EXPECT_EQ(read_bytes(proxy), "marker");

  // The content stays the same and just the modification time moves, so a new path shows that the
  // time is part of the key. Ten seconds is well above the resolution of coarse file system
  // timestamps.
  fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(10));
  const auto changed = ensure(shell, table, source.string());
  EXPECT_NE(changed["path"], first["path"]);
  // Probing the new file shows that it was really converted and is not the marker text under
  // another name.
  EXPECT_EQ(stream_value(changed["path"].get<std::string>(), "a:0", "codec_name"), "aac");
}

// Calls the conversion directly, because this form takes the output path and a stop token. The
// partial work file is planted first, so its absence afterwards shows cleanup and not merely that
// nothing was started.
TEST(PlaybackProxy, StoppedConversionLeavesNoFile) {
  TestShell shell;
  const auto source = make_unplayable(shell.dir.path(), "pcm.mov", "pcm_s16le");
  const auto proxy = shell.dir.path() / "cache" / "pcm-v2.mp4";
  const auto work = shell.dir.path() / "cache" / "pcm-v2.mp4.tmp";
  fs::create_directories(work.parent_path());
  std::ofstream(work) << "partial";
  std::stop_source stop;
  // Stopping before the call makes the outcome independent of how fast the encoder runs.
  stop.request_stop();
  const auto made = video::playback_proxy::remux_for_playback(source, proxy, stop.get_token());
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().message, "Could not prepare this video for playback");
  EXPECT_FALSE(fs::exists(proxy));
  EXPECT_FALSE(fs::exists(work));
}

// Two seconds of a picture with a keyframe every 2 s and sound, as a match comes.
fs::path make_long_gop(const fs::path& dir, const std::string& name, const char* size) {
  const auto out = dir / name;
  // A GOP of 50 frames at 25 frames per second puts keyframes 2 s apart, as long as the whole
  // clip. A copy made only of keyframes therefore cannot come from passing the packets through
  // unchanged.
  ffmpeg({"-f",   "lavfi",   "-i",        std::string("testsrc2=s=") + size + ":r=25:d=2",
          "-f",   "lavfi",   "-i",        "sine=frequency=440:sample_rate=48000:duration=2",
          "-c:v", "libx264", "-preset",   "ultrafast",
          "-g",   "50",      "-pix_fmt",  "yuv420p",
          "-c:a", "aac",     "-shortest", out.string()});
  return out;
}

// The flags column of every video packet ("K__" for a keyframe).
std::vector<bool> keyframe_flags(const fs::path& file) {
  // With p=0 the csv writer leaves out the section name, so each line starts directly with the
  // flags.
  const auto o = run_tool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                      "packet=flags", "-of", "csv=p=0", file.string()});
  std::vector<bool> flags;
  std::istringstream lines(o.out);
  for (std::string line; std::getline(lines, line);) {
    // Blank lines are skipped so that the number of entries equals the number of packets, which
    // the caller checks.
    if (!line.empty()) flags.push_back(line.front() == 'K');
  }
  return flags;
}

// Takes the directory name from the application's constant, so this helper follows if the name
// changes.
fs::path copy_dir(const TestShell& shell) {
  return shell.dir.path() / "data" / std::string(video::scrubbing_copy::kCacheDir);
}

// Works like ensure, but asks for the scrubbing copy; on failure the value is again the message.
json ensure_scrubbing(TestShell& shell, const app::CommandTable& table, const std::string& path,
                      bool* resolved = nullptr) {
  const auto answer = shell.call(table, "ensure_scrubbing_copy", {{"path", path}});
  if (resolved != nullptr) *resolved = answer.resolved;
  return answer.value;
}

TEST(ScrubbingCopy, IsASmallSilentPictureEveryFrameOfItAKeyframe) {
  TestShell shell;
  const auto table = composition::build_command_table();
  struct Case {
    const char* size;
    const char* width;
    const char* height;
  };
  // Taller sources come down to 270 lines; smaller ones keep their size.
  for (const auto& c : {Case{"1280x720", "480", "270"}, Case{"320x240", "320", "240"}}) {
    // 1280x720 brought down to 270 lines gives a width of 1280 * 270 / 720 = 480. 320x240 is
    // already below 270 lines and must not be enlarged.
    const auto source =
        make_long_gop(shell.dir.path(), std::string("match-") + c.size + ".mp4", c.size);
    const auto key = video::scrubbing_copy::copy_key(source);
    ASSERT_TRUE(key.ok());
    const auto expected = copy_dir(shell) / (*key + ".mp4");
    bool resolved = false;
    const auto answer = ensure_scrubbing(shell, table, source.string(), &resolved);
    ASSERT_TRUE(resolved) << c.size << ": " << answer.dump();
    EXPECT_EQ(answer, (json{{"path", expected.string()}})) << c.size;
    EXPECT_EQ(stream_value(expected, "v:0", "width"), c.width) << c.size;
    EXPECT_EQ(stream_value(expected, "v:0", "height"), c.height) << c.size;
    // An empty codec name means the probe found no audio stream, although the source was made with
    // AAC sound.
    EXPECT_EQ(stream_value(expected, "a", "codec_name"), "") << c.size;
    // Two seconds at 25 frames per second are 50 frames, so none may be lost or doubled on the
    // way.
    EXPECT_EQ(stream_value(expected, "v:0", "nb_frames"), "50") << c.size;
    const auto flags = keyframe_flags(expected);
    // Stops the test on a wrong count; with no packets at all the loop below would check nothing
    // and pass.
    ASSERT_EQ(flags.size(), 50u) << c.size;
    for (std::size_t i = 0; i < flags.size(); ++i) {
      EXPECT_TRUE(flags[i]) << c.size << " packet " << i;
    }
    // Neither the work file nor the .pieces entry may outlive a finished copy.
    EXPECT_FALSE(fs::exists(copy_dir(shell) / (*key + ".mp4.tmp"))) << c.size;
    EXPECT_FALSE(fs::exists(copy_dir(shell) / (*key + ".pieces"))) << c.size;
  }
}

TEST(ScrubbingCopy, IsReusedAndNeverTouchesThePlaybackProxy) {
  TestShell shell;
  const auto table = composition::build_command_table();
  // PCM sound makes this source need a proxy too, so both derived files exist and can be told
  // apart.
  const auto source = make_unplayable(shell.dir.path(), "pcm.mov", "pcm_s16le");
  const auto first = ensure_scrubbing(shell, table, source.string());
  const fs::path copy = first["path"].get<std::string>();
  ASSERT_TRUE(fs::exists(copy)) << first.dump();
  // The marker replaces the content but keeps the path, so reading it back after the next call
  // shows that nothing was encoded again.
  std::ofstream(copy, std::ios::trunc) << "marker";
  EXPECT_EQ(ensure_scrubbing(shell, table, source.string()), first);
  EXPECT_EQ(read_bytes(copy), "marker");
  // The playback proxy of the same source is a file of its own, with sound.
  const fs::path proxy = ensure(shell, table, source.string())["path"].get<std::string>();
  EXPECT_NE(proxy, copy);
  EXPECT_EQ(stream_value(proxy, "a:0", "codec_name"), "aac");
  // Read once more after the proxy was made, to show that making it left the copy alone.
  EXPECT_EQ(read_bytes(copy), "marker");
}

TEST(PlaybackProxyAndScrubbingCopy, RefuseWhatIsNoReadableVideo) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto notes = make_fixture(shell.dir.path(), Fixture::TextFile);
  struct Case {
    std::string path;
    const char* proxy_failure;
    const char* scrubbing_failure;
  };
  const char* not_found = "Source file not found";
  const char* not_a_video = "This file doesn't look like a supported video";
  const char* no_video_stream = "This file isn't a supported video format.";
  // The cases fail at different stages: a path that is missing or relative is not found, a
  // directory is not a video, and a text file fails once it has been probed.
  const Case cases[] = {
      {(shell.dir.path() / "gone.mp4").string(), not_found, not_found},
      {"relative.mp4", not_found, not_found},
      {shell.dir.path().string(), not_a_video, not_a_video},
      // A regular file is probed before either is made: text has no video stream.
      {notes.string(), no_video_stream, no_video_stream},
  };
  for (const auto& c : cases) {
    // Starts as true so that the check below depends on the call really reporting a failure.
    bool resolved = true;
    EXPECT_EQ(ensure(shell, table, c.path, &resolved), c.proxy_failure) << c.path;
    EXPECT_FALSE(resolved) << c.path;
  }
  // Checked before the scrubbing loop runs, so this result speaks for the proxy command alone.
  EXPECT_FALSE(fs::exists(proxy_dir(shell)));
  for (const auto& c : cases) {
    bool resolved = true;
    EXPECT_EQ(ensure_scrubbing(shell, table, c.path, &resolved), c.scrubbing_failure) << c.path;
    EXPECT_FALSE(resolved) << c.path;
  }
  // A failed encode leaves neither the copy nor its work file.
  std::error_code ec;
  // The error_code form turns a missing directory into an empty range instead of an exception, so
  // a cache that was never created passes as having nothing left behind.
  for (const auto& dir : {proxy_dir(shell), copy_dir(shell)}) {
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      ADD_FAILURE() << "left behind: " << entry.path();
    }
  }
}

TEST(PlaybackProxy, PlaysOnlyWhatTheWebViewDecodes) {
  using video::playback_proxy::streams_from_probe;
  using video::playback_proxy::web_view_plays;
  // Builds text shaped like ffprobe's JSON output; a null argument leaves that stream out. The
  // pieces are parsed first so that they go in as objects and not as quoted strings.
  const auto probe = [](const char* video, const char* audio) {
    json streams = json::array();
    if (video != nullptr) streams.push_back(json::parse(video));
    if (audio != nullptr) streams.push_back(json::parse(audio));
    return json{{"programs", json::array()}, {"streams", streams}}.dump();
  };
  constexpr auto kHigh =
      R"({"codec_type":"video","codec_name":"h264","profile":"High","pix_fmt":"yuv420p"})";
  constexpr auto kAac = R"({"codec_type":"audio","codec_name":"aac","profile":"LC"})";
  struct Case {
    const char* name;
    std::string probe_json;
    bool plays;
  };
  // Each refused picture is paired with AAC, which plays, so the refusal must come from the
  // picture; the PCM case turns this round. Sound without a picture is refused, and text that is
  // no JSON must give a plain false and not an exception.
  const Case cases[] = {
      {"H.264 High with AAC", probe(kHigh, kAac), true},
      {"H.264 Main, no sound",
       probe(R"({"codec_type":"video","codec_name":"h264","profile":"Main","pix_fmt":"yuvj420p"})",
             nullptr),
       true},
      {"H.264 Constrained Baseline with MP3",
       probe(
           R"({"codec_type":"video","codec_name":"h264","profile":"Constrained Baseline","pix_fmt":"yuv420p"})",
           R"({"codec_type":"audio","codec_name":"mp3"})"),
       true},
      {"10-bit H.264",
       probe(
           R"({"codec_type":"video","codec_name":"h264","profile":"High 10","pix_fmt":"yuv420p10le"})",
           kAac),
       false},
      {"4:2:2 H.264",
       probe(
           R"({"codec_type":"video","codec_name":"h264","profile":"High 4:2:2","pix_fmt":"yuv422p"})",
           kAac),
       false},
      {"10-bit HEVC with AAC",
       probe(
           R"({"codec_type":"video","codec_name":"hevc","profile":"Main 10","pix_fmt":"yuv420p10le"})",
           kAac),
       false},
      {"H.264 with PCM sound", probe(kHigh, R"({"codec_type":"audio","codec_name":"pcm_s16le"})"),
       false},
      {"sound only", probe(nullptr, kAac), false},
      {"no JSON", "not json", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web_view_plays(streams_from_probe(c.probe_json)), c.plays) << c.name;
  }
  // The first stream of each kind decides; a data stream is passed over.
  const auto streams = streams_from_probe(
      R"({"streams":[{"codec_type":"data","codec_name":"bin_data"},)"
      R"({"codec_type":"audio","codec_name":"ac3"},{"codec_type":"audio","codec_name":"aac"}]})");
  // The optional must hold a value before it is dereferenced below, so this check ends the test on
  // failure.
  ASSERT_TRUE(streams.audio.has_value());
  // The aac stream that follows would be playable, yet ac3 stands first and is the one reported.
  EXPECT_EQ(streams.audio->codec, "ac3");
  EXPECT_FALSE(streams.video.has_value());
}

TEST(PlaybackProxy, TenBitPictureWithPlayableSoundGetsAProxy) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto source = shell.dir.path() / "high10.mp4";
  // The mirror of the PCM sources: the sound would play as it is, and the 10-bit picture alone
  // calls for the proxy.
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "libx264", "-preset",
          "ultrafast", "-pix_fmt", "yuv420p10le", "-c:a", "aac", "-shortest", source.string()});
  const auto answer = ensure(shell, table, source.string());
  ASSERT_EQ(answer["proxied"], true) << answer.dump();
  EXPECT_EQ(answer["audioCodec"], "aac");
  const fs::path proxy = answer["path"].get<std::string>();
  // An 8-bit pixel format shows that the picture was encoded again and not copied into a new
  // container.
  EXPECT_EQ(stream_value(proxy, "v:0", "pix_fmt"), "yuv420p");
}

// Two opens of one source at once: the second waits for the first one's conversion.
TEST(PlaybackProxy, SimultaneousCallsShareOneConversion) {
  TestShell shell;
  const auto table = composition::build_command_table();
  // Made before PATH changes, so this encode cannot add a line to the log.
  const auto source = make_unplayable(shell.dir.path(), "pcm.mov", "pcm_s16le");
  const auto tools = shell.dir.path() / "tools";
  const auto log = shell.dir.path() / "ffmpeg-runs.log";
  fs::create_directories(tools);
  // Must be looked up before the wrapper goes on PATH; afterwards the search could find the
  // wrapper, which would then run itself without end.
  const auto real = base::find_helper_executable("ffmpeg");
  ASSERT_TRUE(real.has_value());
  {
    // The inner block closes the script before it is used: the text has to be flushed, and Linux
    // refuses to execute a file that is still open for writing.
    std::ofstream wrapper(tools / "ffmpeg");
    // Each start adds one line to the log. The pause stretches the conversion so that the second
    // call arrives while the first is still busy, and exec then hands all arguments to the real
    // program.
    wrapper << "#!/bin/sh\necho run >> '" << log.string() << "'\nsleep 0.3\nexec '"
            << real->string() << "' \"$@\"\n";
  }
  fs::permissions(tools / "ffmpeg", fs::perms::owner_all);
  // Copied into a string because the pointer from getenv may become invalid once setenv changes
  // the variable.
  const std::string old_path = std::getenv("PATH");
  setenv("PATH", (tools.string() + ":" + old_path).c_str(), 1);

  json answers[2];
  // Each thread writes to its own element and the results are read after both joins, so the
  // answers need no lock.
  std::thread first([&] { answers[0] = ensure(shell, table, source.string()); });
  std::thread second([&] { answers[1] = ensure(shell, table, source.string()); });
  first.join();
  second.join();
  // PATH goes back after both threads have ended, so neither call can miss the wrapper and later
  // tests find the usual tools.
  setenv("PATH", old_path.c_str(), 1);

  EXPECT_EQ(answers[0], answers[1]);
  EXPECT_EQ(answers[0]["proxied"], true) << answers[0].dump();
  // Two separate conversions would leave "run" twice. Equal answers alone would not show the
  // sharing, since both calls name the same proxy path anyway.
  EXPECT_EQ(read_bytes(log), "run\n");
}

}  // namespace
