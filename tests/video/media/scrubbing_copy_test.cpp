// The scrubbing copies' cache across runs and their lane beside the user's renders.
#include "video/media/scrubbing_copy.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "base/executables.hpp"
#include "composition/command_table.hpp"
#include "support/fake_app.hpp"
#include "video/render_media.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace render_media;
using testing_support::Answer;
using testing_support::PromiseReply;
using testing_support::TestShell;

// Sends a command without waiting for its answer, so that a test can have several under way at
// once. The future is taken before the dispatch because the answer may come at any moment after
// it, and the shared pointer lets the reply outlive this function.
std::future<Answer> start(TestShell& shell, const app::CommandTable& table, const char* name,
                          json args) {
  auto reply = std::make_shared<PromiseReply>();
  auto answer = reply->future();
  EXPECT_TRUE(app::dispatch_command(table, name, std::move(args), shell.ctx, reply));
  return answer;
}

// A wait of zero seconds only polls. It does not take the answer, so get() can still be called on
// the same future afterwards.
bool answered(std::future<Answer>& answer) {
  return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

fs::path copy_dir(const TestShell& shell) {
  return shell.dir.path() / "data" / std::string(video::scrubbing_copy::kCacheDir);
}

// Sets the last access and the last write to the same moment. The nanoseconds are a parameter of
// their own because one test needs two writes that fall within the same second.
void set_times(const fs::path& file, long seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// An ffmpeg on PATH that runs scrubbing copies (their "fastdecode" tuning tells them apart)
// at the source's own pace, each held first while the file "hold" exists, and writes each
// copy's process id to "copies"; every other run is the real tool's.
class SlowCopies {
 public:
  // The real tool is looked up before PATH changes. Looked up afterwards, the name would lead to
  // the script itself, which would then run itself without end.
  explicit SlowCopies(const fs::path& dir) : dir_(dir), old_path_(std::getenv("PATH")) {
    const auto real = base::find_helper_executable("ffmpeg");
    EXPECT_TRUE(real.has_value());
    fs::create_directories(dir_ / "tools");
    // The script writes down its own process id and then uses exec, which keeps that id, so the id
    // in "copies" is later that of the real ffmpeg. The -re option makes it read the input at its
    // natural speed. The stream is a temporary and closes at the end of the statement, so the
    // script is complete before anything can run it.
    std::ofstream(dir_ / "tools" / "ffmpeg")
        << "#!/bin/sh\ncase \"$*\" in *fastdecode*)\n  echo $$ >> '" << (dir_ / "copies").string()
        << "'\n  while [ -e '" << hold().string() << "' ]; do sleep 0.02; done\n  exec '"
        << real->string() << "' -re \"$@\";;\nesac\nexec '" << real->string() << "' \"$@\"\n";
    fs::permissions(dir_ / "tools" / "ffmpeg", fs::perms::owner_all);
    // The script's directory goes in front of the old value, so it wins the lookup by name while
    // every other tool is still found.
    setenv("PATH", ((dir_ / "tools").string() + ":" + old_path_).c_str(), 1);
  }
  // PATH belongs to the whole process, so it is put back for the tests that follow. The tests
  // declare this object after their shell, which means PATH is restored before the shell and its
  // directory go away.
  ~SlowCopies() { setenv("PATH", old_path_.c_str(), 1); }
  fs::path hold() const { return dir_ / "hold"; }
  // The ids stand in the order in which the copies started, so the front one belongs to the first
  // copy. They are read anew at each call, which lets a test poll for a copy's start.
  std::vector<pid_t> copies() const {
    std::vector<pid_t> pids;
    std::istringstream lines(read_bytes(dir_ / "copies"));
    for (pid_t pid = 0; lines >> pid;) pids.push_back(pid);
    return pids;
  }

 private:
  fs::path dir_;
  std::string old_path_;
};

TEST(ScrubbingCopyCache, AKeptCopyIsServedUntilTheSourceIsWrittenAgain) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto source = make_fixture(shell.dir.path(), Fixture::VideoOnly, 1);
  // The write time is pinned so that the later change can differ from it in nothing but the
  // nanoseconds, 100 against 200.
  set_times(source, 1'700'000'000, 100);
  const auto first = shell.call(table, "ensure_scrubbing_copy", {{"path", source.string()}});
  ASSERT_TRUE(first.resolved) << first.value.dump();
  const fs::path copy = first.value["path"].get<std::string>();
  EXPECT_EQ(copy.parent_path(), copy_dir(shell));

  // A later use finds it (a marker shows no encode ran) and renews its last use.
  std::ofstream(copy, std::ios::trunc) << "marker";
  // The copy is dated far back, so that only a renewal by the next call can bring its time to
  // within the last hour.
  set_times(copy, 1'600'000'000, 0);
  const auto again = shell.call(table, "ensure_scrubbing_copy", {{"path", source.string()}});
  EXPECT_EQ(again.value, first.value);
  EXPECT_EQ(read_bytes(copy), "marker");
  EXPECT_GT(fs::last_write_time(copy), fs::file_time_type::clock::now() - std::chrono::hours(1));

  // Written again at the same size and within the same second: a copy of its own.
  set_times(source, 1'700'000'000, 200);
  const auto changed = shell.call(table, "ensure_scrubbing_copy", {{"path", source.string()}});
  ASSERT_TRUE(changed.resolved) << changed.value.dump();
  EXPECT_NE(changed.value["path"], first.value["path"]);
  // The new copy holds a real h264 stream, which shows that it was encoded and not taken over from
  // the marker file.
  EXPECT_EQ(stream_value(changed.value["path"].get<std::string>(), "v:0", "codec_name"), "h264");
}

// The three copies take 400 + 300 + 200 = 900 bytes, and a total equal to the limit still fits. At
// 600 the removal of old.mp4 leaves 500, which is enough; at 200 mid.mp4 has to go as well. The
// two other files are the oldest and largest, yet they are neither counted nor removed: counted,
// they would push even the first case over its limit.
TEST(ScrubbingCopyCache, TheLeastRecentlyUsedCopiesGoFirst) {
  struct Case {
    const char* name;
    std::uintmax_t limit;
    // The name of the copy that must survive whatever its age and size; an empty name protects
    // none. In the last case old.mp4 stays although its 400 bytes alone exceed the limit of 200,
    // and both newer copies go.
    const char* keep;
    std::set<std::string> left;
  };
  // Sizes and last uses: old.mp4 is the least recently used, new.mp4 the most.
  const std::map<std::string, std::pair<std::size_t, long>> files = {
      {"old.mp4", {400, 100}},  {"mid.mp4", {300, 200}},  {"new.mp4", {200, 300}},
      {"x.mp4.tmp", {900, 50}}, {"notes.txt", {900, 50}},
  };
  const std::set<std::string> others = {"x.mp4.tmp", "notes.txt"};
  const auto with_others = [&](std::set<std::string> names) {
    names.insert(others.begin(), others.end());
    return names;
  };
  const Case cases[] = {
      {"within the limit", 900, "", with_others({"old.mp4", "mid.mp4", "new.mp4"})},
      {"one over", 600, "", with_others({"mid.mp4", "new.mp4"})},
      {"only the newest fits", 200, "", with_others({"new.mp4"})},
      {"nothing fits", 0, "", others},
      {"the copy in use stays", 200, "old.mp4", with_others({"old.mp4"})},
  };
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    for (const auto& [name, form] : files) {
      std::ofstream(dir.path() / name) << std::string(form.first, 'x');
      set_times(dir.path() / name, 1'700'000'000 + form.second, 0);
    }
    // An empty name has to become an empty path, since joining it to the directory would name the
    // directory itself.
    const fs::path keep = *c.keep != '\0' ? dir.path() / c.keep : fs::path();
    video::scrubbing_copy::evict_least_recent(dir.path(), c.limit, keep);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, c.left) << c.name;
  }
}

// A piece's file name comes from its place in the list and not from the text of the line: with the
// first index at 1, the lines "b" and "c" become piece00001.mp4 and piece00002.mp4. A line counts
// once its newline is there, because a time cut short such as "30.0000" would still read as a
// number.
TEST(ScrubbingCopyPieces, TheEncodersListNamesEachPieceOnceItsLineIsWhole) {
  using video::scrubbing_copy::listed_pieces;
  struct Case {
    const char* name;
    const char* list;
    // How many lines at the head of the list to pass over, which lets a caller ask for just the
    // pieces it has not yet seen.
    std::size_t first;
    std::vector<std::tuple<std::string, double, double>> pieces;
  };
  const Case cases[] = {
      {"none yet", "", 0, {}},
      {"two whole lines",
       "piece00000.mp4,0.000000,30.000000\npiece00001.mp4,30.000000,60.000000\n",
       0,
       {{"piece00000.mp4", 0, 30}, {"piece00001.mp4", 30, 60}}},
      {"the last line still being written",
       "piece00000.mp4,0.000000,30.000000\npiece00001.mp4,30.0000",
       0,
       {{"piece00000.mp4", 0, 30}}},
      {"from the second on",
       "a,0.000000,30.000000\nb,30.000000,60.000000\nc,60.000000,64.960000\n",
       1,
       {{"piece00001.mp4", 30, 60}, {"piece00002.mp4", 60, 64.96}}},
      {"a line that is no piece ends the list",
       "x,0,30\nnot a piece\ny,60,90\n",
       0,
       {{"piece00000.mp4", 0, 30}}},
  };
  const fs::path dir = "/data/copy.pieces";
  for (const auto& c : cases) {
    std::vector<std::tuple<std::string, double, double>> pieces;
    for (const auto& piece : listed_pieces(c.list, dir, c.first)) {
      EXPECT_EQ(fs::path(piece.path).parent_path(), dir) << c.name;
      pieces.emplace_back(fs::path(piece.path).filename().string(), piece.start_sec, piece.end_sec);
    }
    // The times are compared as exact doubles, so "64.960000" must be read as the same value as
    // 64.96.
    EXPECT_EQ(pieces, c.pieces) << c.name;
  }
}

// What ffprobe reads of a file's first picture stream: decoded frames, keyframes and where
// its pictures begin.
struct Pictures {
  int frames = 0;
  int keyframes = 0;
  double start = -1;
};

// Counting makes ffprobe decode the whole stream, so the numbers tell what can really be played
// and not what a header claims.
Pictures pictures_of(const fs::path& file) {
  const auto count = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"-v", "error"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-count_frames", "-select_streams", "v:0", "-show_entries",
                             "stream=nb_read_frames", "-of", "csv=p=0", file.string()});
    // Output without a number counts as 0 frames, so a file that cannot be read fails the
    // comparisons of the test instead of throwing here.
    return std::atoi(run_tool("ffprobe", args).out.c_str());
  };
  // With "-skip_frame nokey" the decoder drops everything but keyframes, so the same count then
  // gives the keyframes alone.
  return {count({}), count({"-skip_frame", "nokey"}),
          std::atof(stream_value(file, "v:0", "start_time").c_str())};
}

// Each piece is announced once it is whole, at the source's own times; one after another
// the pieces cover the source frame for frame, every frame a keyframe, and so does the
// joined copy, after which no piece is left.
TEST(ScrubbingCopyPieces, EachPieceIsWholeWhenAnnouncedAndTogetherTheyCoverTheSource) {
  testing_support::TempDir dir;
  const auto source = make_fixture(dir.path(), Fixture::VideoOnly, 65);
  const auto copy = dir.path() / "copy.mp4";
  std::vector<std::pair<video::scrubbing_copy::CopyPiece, Pictures>> seen;
  const auto made = video::scrubbing_copy::encode(
      source, copy, {}, [&](const video::scrubbing_copy::CopyPiece& piece) {
        // The piece is probed inside the callback, at the very moment it is announced. A later
        // look would prove nothing about that moment, and the pieces are gone once the encode has
        // returned.
        seen.emplace_back(piece, pictures_of(piece.path));
      });
  ASSERT_TRUE(made.ok()) << made.error().message;
  ASSERT_EQ(seen.size(), 3u);
  double reach = 0;
  int frames = 0;
  for (const auto& [piece, pictures] : seen) {
    // Each piece has to start exactly where the one before it ended, so neither a gap nor an
    // overlap passes.
    EXPECT_DOUBLE_EQ(piece.start_sec, reach);
    EXPECT_NEAR(pictures.start, piece.start_sec, 1e-3);
    // The source has 25 frames a second, so a piece of 30 s must hold 750 frames. Rounding takes
    // up the small error of times read from decimal text.
    EXPECT_EQ(pictures.frames, std::lround((piece.end_sec - piece.start_sec) * 25));
    EXPECT_EQ(pictures.keyframes, pictures.frames);
    reach = piece.end_sec;
    frames += pictures.frames;
  }
  EXPECT_DOUBLE_EQ(seen[1].first.start_sec, video::scrubbing_copy::kPieceSeconds);
  EXPECT_NEAR(reach, 65, 0.05);
  // The sum, 65 * 25 = 1625, shows that no frame is lost or doubled where two pieces meet.
  EXPECT_EQ(frames, 65 * 25);
  const auto whole = pictures_of(copy);
  EXPECT_EQ(whole.frames, 65 * 25);
  EXPECT_EQ(whole.keyframes, whole.frames);
  EXPECT_NEAR(whole.start, 0, 1e-3);
  EXPECT_EQ(stream_value(copy, "v:0", "height"), "240");
  EXPECT_FALSE(fs::exists(fs::path(seen.front().first.path).parent_path()));
}

// The lane serves the video open now: opening another or closing it stops the copy, kills
// its tool and removes what it had written.
TEST(ScrubbingCopyLane, ACopyNoLongerWantedIsStoppedAndLeavesNoFile) {
  struct Case {
    const char* name;
    const char* command;
    bool other_source;
  };
  for (const auto& c : {Case{"another video opened", "ensure_scrubbing_copy", true},
                        Case{"the video closed", "forget_source_video", false}}) {
    TestShell shell;
    SlowCopies tools(shell.dir.path());
    const auto table = composition::build_command_table();
    // At the source's own pace this copy needs about a minute, so it is still running when the
    // second command arrives.
    const auto match = make_fixture(shell.dir.path(), Fixture::VideoOnly, 60);
    const auto other = make_fixture(shell.dir.path(), Fixture::Sine48k, 1);
    auto first = start(shell, table, "ensure_scrubbing_copy", {{"path", match.string()}});
    // The key gives the names of the copy's files, so the test can look for them although the
    // command never answers with a path.
    const auto key = video::scrubbing_copy::copy_key(match);
    ASSERT_TRUE(key.ok());
    // Its pieces' directory made and its tool running.
    const auto work = copy_dir(shell) / (*key + ".pieces");
    // An answer at this stage means that the copy ended or failed too early. The assertion then
    // ends the test, where the loop would otherwise wait forever.
    while (!fs::exists(work) || tools.copies().empty()) {
      ASSERT_FALSE(answered(first)) << c.name << ": " << first.get().value.dump();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::optional<std::future<Answer>> second;
    if (c.other_source) {
      second = start(shell, table, c.command, {{"path", other.string()}});
    } else {
      ASSERT_TRUE(shell.call(table, c.command).resolved);
    }
    // The answer is awaited before the files and the process are looked at, so the checks below
    // also require that the cleanup is over by the time the caller hears of the stop.
    const auto stopped = first.get();
    EXPECT_FALSE(stopped.resolved) << c.name;
    EXPECT_EQ(stopped.value, "The scrubbing copy is no longer wanted") << c.name;
    EXPECT_FALSE(fs::exists(work)) << c.name;
    EXPECT_FALSE(fs::exists(copy_dir(shell) / (*key + ".mp4.tmp"))) << c.name;
    EXPECT_FALSE(fs::exists(copy_dir(shell) / (*key + ".mp4"))) << c.name;
    const auto pids = tools.copies();
    ASSERT_FALSE(pids.empty()) << c.name;
    // Signal 0 delivers nothing and only asks whether the process exists. A tool that was killed
    // but not yet waited for would still exist, so this also checks that it was reaped.
    EXPECT_NE(::kill(pids.front(), 0), 0) << c.name << ": the copy's tool still runs";
    if (second) {
      EXPECT_TRUE(second->get().resolved) << c.name;
    }
  }
}

// Copies held back as long as the test likes: every render the user asks for still runs
// and answers (on four render threads, five copies asked for could hold them all).
TEST(ScrubbingCopyLane, RendersTheUserAskedForNeverWaitBehindCopies) {
  TestShell shell;
  SlowCopies tools(shell.dir.path());
  // The hold file must exist before the first copy is asked for, or that copy would slip through
  // and start encoding.
  std::ofstream(tools.hold()) << "";
  const auto table = composition::build_command_table();
  const auto source = make_fixture(shell.dir.path(), Fixture::Sine48k, 6);
  std::vector<std::future<Answer>> copies;
  // Five files with the same content but different paths. Each request takes the place of the one
  // before, so in the end just match-4.mp4 is still wanted.
  for (int i = 0; i < 5; ++i) {
    const auto match = shell.dir.path() / ("match-" + std::to_string(i) + ".mp4");
    fs::copy_file(source, match);
    copies.push_back(start(shell, table, "ensure_scrubbing_copy", {{"path", match.string()}}));
  }
  std::vector<std::future<Answer>> asked;
  for (int i = 0; i < 5; ++i) {
    asked.push_back(start(shell, table, "save_clip",
                          {{"source", source.string()},
                           {"sourceDisplayName", "match.mp4"},
                           {"clipName", "Clip " + std::to_string(i)},
                           {"startSec", 0.5},
                           {"endSec", 5.5},
                           {"pausePointSec", 3},
                           {"createdAt", "2026-05-01T10:00:00.000Z"},
                           {"locationType", "workspace"},
                           {"freezeDurationSec", 1}}));
  }
  // A render that fails has to get through too: its refusal must arrive while the copies are held.
  const auto broken = shell.dir.path() / "broken.mp4";
  std::ofstream(broken) << "not a video at all";
  asked.push_back(start(shell, table, "ensure_playable_source", {{"path", source.string()}}));
  asked.push_back(start(shell, table, "probe_video", {{"path", source.string()}}));
  auto refused = start(shell, table, "ensure_playable_source", {{"path", broken.string()}});
  // These calls wait without a limit. Were a render stuck behind the held copies, the test would
  // hang here, since the hold file is removed only further down.
  for (auto& answer : asked) EXPECT_TRUE(answer.get().resolved);
  EXPECT_FALSE(refused.get().resolved);
  // Four earlier copies were stopped by the later ones; the last one still waits.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(copies[i].wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(copies[i].get().resolved);
  }
  // The hold file still exists, so the last copy cannot have finished. Once the file is removed,
  // the script goes on and the copy must succeed.
  EXPECT_FALSE(answered(copies[4]));
  fs::remove(tools.hold());
  EXPECT_TRUE(copies[4].get().resolved);
}

}  // namespace
