// The start-up rules for an edit of a saved clip killed at any point of its swap: the
// clip comes back either wholly as it was or wholly edited, never a new video with the
// old record or the other way round.

#include "video/library/edit_journal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_app.hpp"
#include "video/clip_fixtures.hpp"
#include "video/library/unfinished_work.hpp"

namespace {

namespace fs = std::filesystem;
using clip_fixtures::read_file;
using clip_fixtures::write_file;
using video::clip::JournalEntry;

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kOldRecord = clip_fixtures::meta_text("clip-1");
const std::string kNewRecord = clip_fixtures::meta_text("clip-1", {{"durationSec", 11.0}});

// An edit that replaces the video, the poster and the record and adds a voice take.
struct Clip {
  testing_support::TempDir dir;
  fs::path data = dir.path() / "data";
  fs::path clip = data / "Library" / "Clips" / "7f3c2a10-1b2c-4d5e-8f90-a1b2c3d4e5f6";
  Clip() {
    write_file(clip / "clip.mp4", "old video");
    write_file(clip / "thumbnail.jpg", "old poster");
    write_file(clip / "meta.json", kOldRecord);
  }
  fs::path at(const std::string& name) const { return clip / name; }
  void link(const std::string& name) const {
    fs::create_hard_link(at(name), at(name + ".previous"));
  }
  void swap(const std::string& name) const { fs::rename(at(name + ".tmp"), at(name)); }
  void remove(const std::string& name) const { fs::remove(at(name)); }
};

const std::vector<JournalEntry> kJournal{
    {"clip.mp4", true}, {"thumbnail.jpg", true}, {"voice-new.m4a", false}, {"meta.json", true}};

struct Step {
  std::string name;
  std::function<void(const Clip&)> run;
};

// The steps of the edit in their order; `kKeptAfter` steps in, the edit is kept.
const std::vector<Step> kSteps{
    {"half a note", [](const Clip& c) { write_file(c.at("edit.pending.tmp"), "replaces cl"); }},
    {"the note",
     [](const Clip& c) {
       c.remove("edit.pending.tmp");
       ASSERT_TRUE(video::clip::write_edit_journal(c.clip, kJournal).ok());
     }},
    {"copy the video", [](const Clip& c) { write_file(c.at("clip.mp4.tmp"), "new video"); }},
    {"copy the poster", [](const Clip& c) { write_file(c.at("thumbnail.jpg.tmp"), "new poster"); }},
    {"copy the voice", [](const Clip& c) { write_file(c.at("voice-new.m4a.tmp"), "new voice"); }},
    {"second name of the video", [](const Clip& c) { c.link("clip.mp4"); }},
    {"second name of the poster", [](const Clip& c) { c.link("thumbnail.jpg"); }},
    {"second name of the record", [](const Clip& c) { c.link("meta.json"); }},
    {"swap the video", [](const Clip& c) { c.swap("clip.mp4"); }},
    {"swap the poster", [](const Clip& c) { c.swap("thumbnail.jpg"); }},
    {"add the voice", [](const Clip& c) { c.swap("voice-new.m4a"); }},
    {"write the record",
     [](const Clip& c) { write_file(c.at("meta.json.0123abcd.tmp"), kNewRecord); }},
    {"rename the record",
     [](const Clip& c) { fs::rename(c.at("meta.json.0123abcd.tmp"), c.at("meta.json")); }},
    {"remove the note", [](const Clip& c) { c.remove("edit.pending"); }},
    {"drop the old video", [](const Clip& c) { c.remove("clip.mp4.previous"); }},
    {"drop the old poster", [](const Clip& c) { c.remove("thumbnail.jpg.previous"); }},
    {"drop the old record", [](const Clip& c) { c.remove("meta.json.previous"); }},
};
constexpr std::size_t kKeptAfter = 14;

void expect_old(const Clip& c) {
  EXPECT_EQ(read_file(c.at("clip.mp4")), "old video");
  EXPECT_EQ(read_file(c.at("thumbnail.jpg")), "old poster");
  EXPECT_EQ(read_file(c.at("meta.json")), kOldRecord);
  EXPECT_EQ(entries(c.clip), (std::vector<std::string>{"clip.mp4", "meta.json", "thumbnail.jpg"}));
}

void expect_new(const Clip& c) {
  EXPECT_EQ(read_file(c.at("clip.mp4")), "new video");
  EXPECT_EQ(read_file(c.at("thumbnail.jpg")), "new poster");
  EXPECT_EQ(read_file(c.at("voice-new.m4a")), "new voice");
  EXPECT_EQ(read_file(c.at("meta.json")), kNewRecord);
  EXPECT_EQ(entries(c.clip),
            (std::vector<std::string>{"clip.mp4", "meta.json", "thumbnail.jpg", "voice-new.m4a"}));
}

TEST(EditJournal, AKillAtAnyStepLeavesTheOldClipOrTheEditedOne) {
  ASSERT_EQ(kSteps[kKeptAfter - 1].name, "remove the note");
  for (std::size_t done = 0; done <= kSteps.size(); ++done) {
    SCOPED_TRACE(done == 0 ? "killed before the edit" : "killed after: " + kSteps[done - 1].name);
    Clip c;
    for (std::size_t i = 0; i < done; ++i) kSteps[i].run(c);
    video::clip::remove_unfinished_work(c.data);
    done < kKeptAfter ? expect_old(c) : expect_new(c);
    // A second start-up changes nothing more.
    video::clip::remove_unfinished_work(c.data);
    done < kKeptAfter ? expect_old(c) : expect_new(c);
  }
}

// A start-up killed while it puts an edit back finishes the job at the next one.
TEST(EditJournal, AKilledRollBackIsFinishedAtTheNextStartUp) {
  for (std::size_t restored = 0; restored <= 3; ++restored) {
    SCOPED_TRACE(restored);
    Clip c;
    for (std::size_t i = 0; i + 1 < kKeptAfter; ++i) kSteps[i].run(c);
    // The roll-back goes from the last file to the first: the record, the voice, ...
    const std::vector<std::function<void()>> undo{
        [&] { fs::rename(c.at("meta.json.previous"), c.at("meta.json")); },
        [&] { c.remove("voice-new.m4a"); },
        [&] { fs::rename(c.at("thumbnail.jpg.previous"), c.at("thumbnail.jpg")); }};
    for (std::size_t i = 0; i < restored; ++i) undo[i]();
    video::clip::remove_unfinished_work(c.data);
    expect_old(c);
  }
}

// A note this program did not write touches nothing outside its own clip directory.
TEST(EditJournal, ANoteNamingAnythingButFilesOfTheClipIsDropped) {
  for (const std::string note : {"adds ../../../library.json\n", "replaces /etc/passwd\n",
                                 "adds edit.pending\n", "removes clip.mp4\n", "adds \n"}) {
    SCOPED_TRACE(note);
    Clip c;
    write_file(c.data / "library.json", "{}");
    write_file(c.at("edit.pending"), note);
    video::clip::remove_unfinished_work(c.data);
    expect_old(c);
    EXPECT_EQ(read_file(c.data / "library.json"), "{}");
  }
}

}  // namespace
