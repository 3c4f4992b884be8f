/*
 * Checks how the storage code adds up the bytes of clip videos and how it reports free space,
 * using real files in temporary directories. The counting tests give files distinct sizes, so the
 * sum shows which ones were taken in. The stats are then read both through the command dispatcher
 * and by a direct call, which also shows the clips root being created and how failures are worded.
 * The free figure is held against what df prints for the same directory.
 */
#include "video/library/storage.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "composition/command_table.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"

namespace {

using nlohmann::json;
using testing_support::TestShell;
using testing_support::write_file;

std::filesystem::path clips_root(const TestShell& shell) {
  return shell.dir.path() / "data" / "Library" / "Clips";
}

TEST(StorageStats, CountsOnlyTheVideosOfClipDirectories) {
  TestShell shell;
  const auto root = clips_root(shell);
  // Distinct sizes make a wrong sum readable: the expected total is 100 + 250 + 7 + 11 = 368, and
  // a result of 4368 would mean the 4000-byte thumbnail was counted too.
  write_file(root / "a" / "clip.mp4", std::string(100, 'v'));
  write_file(root / "b" / "clip.mp4", std::string(250, 'v'));
  write_file(root / "b" / "thumbnail.jpg", std::string(4000, 't'));
  write_file(root / "b" / "meta.json", std::string(3000, 'm'));
  write_file(root / "b" / "voice" / "take.m4a", std::string(5000, 'a'));
  write_file(root / "abc.tmp" / "clip.mp4", std::string(1000, 'w'));  // a work directory
  write_file(root / "abc.TMP" / "clip.mp4", std::string(7, 'v'));     // not one
  write_file(root / "x.y.tmp" / "clip.mp4", std::string(2000, 'w'));  // a work directory
  // For std::filesystem a name whose one dot comes first is all stem, so its extension is empty
  // and the directory counts like any other clip.
  write_file(root / ".tmp" / "clip.mp4", std::string(11, 'v'));       // no extension
  // Neither directory may add bytes: one holds no clip.mp4, and in the other clip.mp4 is itself a
  // directory.
  std::filesystem::create_directories(root / "no-video");
  std::filesystem::create_directories(root / "dir-video" / "clip.mp4");
  write_file(root / "clip.mp4", std::string(9000, 'l'));  // loose file
  write_file(shell.dir.path() / "elsewhere" / "clip.mp4", std::string(13, 'v'));
  // A link is no clip directory, wherever it leads.
  std::filesystem::create_directory_symlink(shell.dir.path() / "elsewhere", root / "linked");

  EXPECT_EQ(video::storage::clip_video_bytes(root), 100u + 250u + 7u + 11u);
}

TEST(StorageStats, EmptyOrMissingRootUsesNothing) {
  testing_support::TempDir dir;
  EXPECT_EQ(video::storage::clip_video_bytes(dir.path()), 0u);
  EXPECT_EQ(video::storage::clip_video_bytes(dir.path() / "missing"), 0u);
}

// What df reports as available for the directory, in bytes.
std::uint64_t df_available_bytes(const std::filesystem::path& dir) {
  // -P keeps the entry on one line even when the device name is long, and -k fixes the unit at
  // 1024 bytes.
  const std::string command = "df -Pk '" + dir.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  // A fatal ASSERT needs a function returning void, so this one carries on after a failure and the
  // later steps test the pipe again.
  EXPECT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  if (pipe != nullptr) ::pclose(pipe);
  std::istringstream lines(output);
  std::string header, line, field;
  std::getline(lines, header);
  std::getline(lines, line);
  std::istringstream fields(line);
  // Available is the fourth column and each read overwrites field: "/dev/sda1 1000 400 600 40% /"
  // leaves 600, which returns 614400 bytes.
  for (int i = 0; i < 4; ++i) fields >> field;
  return std::stoull(field) * 1024;
}

TEST(StorageStats, AnswersThroughTheDispatcherWithRealFreeSpace) {
  TestShell shell;
  write_file(clips_root(shell) / "c1" / "clip.mp4", std::string(4096, 'v'));
  const auto answer = shell.call(composition::build_command_table(), "get_local_storage_stats");
  ASSERT_TRUE(answer.resolved) << answer.value.dump();
  EXPECT_EQ(answer.value["usedBytes"], 4096u);
  ASSERT_TRUE(answer.value["freeBytes"].is_number_unsigned()) << answer.value.dump();

  const auto reported = answer.value["freeBytes"].get<std::uint64_t>();
  const auto expected = df_available_bytes(clips_root(shell));
  // Both values are unsigned, so the smaller is taken from the larger to avoid wrapping. The limit
  // is the greater of 64 MiB and one percent: 1 GiB of drift when 100 GiB are free.
  const auto difference = reported > expected ? reported - expected : expected - reported;
  // Other programs write meanwhile: allow a little drift.
  EXPECT_LE(difference, std::max<std::uint64_t>(64ull << 20, expected / 100))
      << reported << " vs " << expected;
}

TEST(StorageStats, CreatesTheClipsRoot) {
  TestShell shell;
  auto stats = video::storage::get_local_storage_stats(shell.app);
  ASSERT_TRUE(stats) << stats.error().message;
  EXPECT_EQ(stats->used_bytes, 0u);
  EXPECT_TRUE(std::filesystem::is_directory(clips_root(shell)));
}

TEST(StorageStats, FailsOnlyWhenTheClipsRootCannotBeMade) {
  testing_support::FakeApp unresolved{""};
  auto stats = video::storage::get_local_storage_stats(unresolved);
  ASSERT_FALSE(stats);
  EXPECT_EQ(stats.error().message,
            "Could not resolve application data directory: no home directory");

  TestShell shell;
  // A regular file under the name Library makes directory creation fail whatever the user's rights
  // are, which permission bits would not do for root.
  write_file(shell.dir.path() / "data" / "Library", "a file where the directory goes");
  stats = video::storage::get_local_storage_stats(shell.app);
  ASSERT_FALSE(stats);
  const std::string prefix =
      "Could not create the Library directory " + clips_root(shell).string() + ": ";
  // Only the start is compared, because the text after the colon comes from the system. rfind with
  // position 0 can match nowhere but at the start.
  EXPECT_EQ(stats.error().message.rfind(prefix, 0), 0u) << stats.error().message;
}

TEST(StorageStats, NoFreeSpaceForAPathThatDoesNotExist) {
  testing_support::TempDir dir;
  // An empty optional keeps "unknown" apart from a disk with zero bytes free.
  EXPECT_FALSE(video::storage::free_bytes_of(dir.path() / "missing").has_value());
}

}  // namespace
