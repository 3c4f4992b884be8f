/*
 * Checks which folder a file dialog starts in and which folder a finished choice leaves behind,
 * using real directories under the test temp directory.
 */
#include "platform/linux/dialog_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(DialogFolder, TheLastFolderUsedElseVideosWhileTheyExist) {
  const fs::path root = fs::path(::testing::TempDir()) / "dialog-folder";
  fs::remove_all(root);
  const fs::path last = root / "Matches";
  const fs::path videos = root / "Videos";
  fs::create_directories(last);
  fs::create_directories(videos);
  const fs::path gone = root / "gone";

  struct Case {
    fs::path last_used, videos, start;
  };
  // The remembered folder wins if it exists, then the videos folder, else the path is empty.
  // `gone` is not created, so {gone, gone} expects an empty path.
  for (const auto& c : {Case{last, videos, last}, Case{{}, videos, videos},
                        Case{gone, videos, videos}, Case{gone, gone, {}}, Case{{}, {}, {}}}) {
    EXPECT_EQ(studio::dialog_start_folder(c.last_used, c.videos), c.start)
        << c.last_used << " / " << c.videos;
  }
  fs::remove_all(root);
}

TEST(DialogFolder, AChoiceLeavesItsFolder) {
  EXPECT_EQ(studio::folder_of_choice("/m/Derby.mp4", false), fs::path("/m"));
  EXPECT_EQ(studio::folder_of_choice("/m/Season", true), fs::path("/m/Season"));
}

}  // namespace
