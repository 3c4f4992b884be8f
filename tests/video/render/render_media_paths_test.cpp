/*
 * Checks how a video file becomes a cache key and how a key becomes paths below the application's
 * data directory. A key joins the cleaned file stem, the size in bytes and the modification time
 * in seconds with hyphens. A table feeds made-up metadata to the pure function, a real file then
 * exercises the one that reads the disk, and the last test turns fixed keys into directories.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/fake_app.hpp"
#include "video/render/media_paths.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TestShell;

// The rows only borrow their text: two of them point into strings local to the test, which must
// outlive the table.
struct KeyCase {
  const char* name;
  const char* path;
  std::uint64_t size;
  std::int64_t mtime;
  const char* key;
};

TEST(CacheKey, StemSizeAndTime) {
  const std::string sixty(60, 'a');
  std::string sixty_umlauts;
  for (int i = 0; i < 60; ++i) sixty_umlauts += "\xC3\xA4";
  const std::string long_path = "/v/" + sixty + ".mp4";
  const std::string long_key = std::string(48, 'a') + "-1-2";
  const std::string umlaut_path = "/v/" + sixty_umlauts + ".mov";
  // Each of these letters takes two bytes in UTF-8, so the 48 letters that are kept fill 96 bytes.
  const std::string umlaut_key = sixty_umlauts.substr(0, 96) + "-1-2";
  // Characters are replaced one for one and runs are not merged: the space and bracket before the
  // 2 give two underscores, the closing bracket a third.
  const KeyCase cases[] = {
      {"documented_example", "/Users/a/Videos/Derby 2024-05-01.mp4", 2048, 90061,
       "Derby_2024_05_01-2048-90061"},
      {"letters_of_other_scripts_stay",
       "/v/Trainingseinheit \xC3\x9C"
       "bung (2).MOV",
       5, 6,
       "Trainingseinheit_\xC3\x9C"
       "bung__2_-5-6"},
      {"last_extension_only", "/v/match.final.mov", 1, 1, "match_final-1-1"},
      {"dot_name_keeps_its_dot", "/v/.mp4", 1, 1, "_mp4-1-1"},
      {"no_last_component", "/v/..", 1, 1, "source-1-1"},
      {"invalid_utf8_is_one_underscore",
       "/v/a\xFF"
       "b.mp4",
       1, 1, "a_b-1-1"},
      {"emoji_is_one_underscore", "/v/goal\xF0\x9F\x98\x80.mp4", 1, 1, "goal_-1-1"},
      // Other numbers (No), letter numbers (Nl) and digits of other scripts (Nd) stay.
      {"superscript_fraction_and_circled_numbers_stay",
       "/v/Tor\xC2\xB2 \xC2\xBD \xE2\x91\xA0.mp4", 1, 1,
       "Tor\xC2\xB2_\xC2\xBD_\xE2\x91\xA0-1-1"},
      {"roman_and_arabic_indic_numbers_stay", "/v/\xE2\x85\xAB\xD9\xA3.mp4", 1, 1,
       "\xE2\x85\xAB\xD9\xA3-1-1"},
      {"symbols_become_underscores", "/v/5\xE2\x82\xAC+\xC2\xA7.mp4", 1, 1, "5___-1-1"},
      {"cut_to_48_letters", long_path.c_str(), 1, 2, long_key.c_str()},
      {"cut_counts_letters_not_bytes", umlaut_path.c_str(), 1, 2, umlaut_key.c_str()},
      {"before_1970_is_zero", "/v/a.mp4", 7, -5, "a-7-0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(video::paths::cache_key_from(c.path, c.size, c.mtime), c.key) << c.name;
  }
}

TEST(CacheKey, ReadsTheFilesMetadata) {
  TestShell shell;
  const auto file = shell.dir.path() / "Derby 1.mp4";
  std::ofstream(file) << "12345";
  // The stream above is a temporary, closed before this line, so its write cannot move the time
  // set here. 90061 s is one day, one hour, one minute and one second after the epoch.
  fs::last_write_time(file, fs::file_time_type::clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(90061))));
  auto key = video::paths::compute_cache_key(file);
  ASSERT_TRUE(key.ok()) << key.error().message;
  EXPECT_EQ(*key, "Derby_1-5-90061");
  auto missing = video::paths::compute_cache_key(shell.dir.path() / "gone.mp4");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "Could not read file: No such file or directory");
}

TEST(CacheDirs, CreatedUnderTheDataDirectory) {
  TestShell shell;
  const auto data = shell.dir.path() / "data";
  auto dir = video::paths::cache_dir_for_key(shell.app, "k-1-2");
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, data / "thumbnail-cache" / "k-1-2");
  EXPECT_TRUE(fs::is_directory(*dir));
  // Asking again for a directory that already exists must succeed too.
  EXPECT_TRUE(video::paths::cache_dir_for_key(shell.app, "k-1-2").ok());

  // A plain file holding the name makes creation fail. Only the start of the message is compared,
  // as the system's own reason follows it.
  std::ofstream(data / "thumbnail-cache" / "taken") << "x";
  auto taken = video::paths::cache_dir_for_key(shell.app, "taken");
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error().message.rfind("Could not create cache directory " +
                                            (data / "thumbnail-cache" / "taken").string() + ": ",
                                        0),
            0u)
      << taken.error().message;

  auto proxy = video::paths::playback_proxy_path_for_key(shell.app, "k-1-2");
  ASSERT_TRUE(proxy.ok());
  EXPECT_EQ(*proxy, data / "playback-proxy-cache" / "k-1-2.mp4");
  EXPECT_TRUE(fs::is_directory(data / "playback-proxy-cache"));
  // Only the parent directory is made; the proxy file itself is left to be written.
  EXPECT_FALSE(fs::exists(*proxy));

  testing_support::FakeApp homeless{""};
  auto none = video::paths::cache_dir_for_key(homeless, "k");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message,
            "Could not resolve application data directory: no home directory");
}

}  // namespace
