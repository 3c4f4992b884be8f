// The overlay uploads' own rules: which names become files, the limit of one upload, and
// what is left on disk when an upload ends (start-up's removal is in the start-up tests).
#include "app/overlay_uploads.hpp"

#include <gtest/gtest.h>

#include "support/fake_app.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = app::overlay_uploads;

TEST(OverlayUploads, OnlyPlainFrameNumbersName) {
  const struct {
    const char* name;
    bool plain;
  } cases[] = {
      {"0", true},    {"7", true},    {"249", true},      {"999999", true}, {"", false},
      {"00", false},  {"07", false},  {"1000000", false}, {"-1", false},    {"+1", false},
      {"1.5", false}, {"1e3", false}, {"..", false},      {"1/2", false},   {"0x1", false},
      {" 1", false},  {"1\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(up::is_frame_name(c.name), c.plain) << c.name;
}

TEST(OverlayUploads, OneUploadTakesNoMoreThanItsLimit) {
  testing_support::TempDir root;
  up::Uploads uploads(root.path() / "uploads");
  auto id = uploads.begin();
  ASSERT_TRUE(id);
  EXPECT_EQ(uploads.admit(*id, "0", up::kFrameLimit + 1), up::Refusal::TooLarge);
  std::uint64_t admitted = 0;
  int frame = 0;
  while (!uploads.admit(*id, std::to_string(frame++), up::kFrameLimit)) {
    admitted += up::kFrameLimit;
    ASSERT_LE(admitted, up::kUploadLimit);
  }
  EXPECT_EQ(admitted, up::kUploadLimit);
  // Another upload has its own limit.
  auto other = uploads.begin();
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *id);
  EXPECT_FALSE(uploads.admit(*other, "0", up::kFrameLimit));
  EXPECT_EQ(uploads.admit(std::string(32, 'f'), "0", 1), up::Refusal::UnknownUpload);
}

TEST(OverlayUploads, AnEndedUploadLeavesNothing) {
  testing_support::TempDir root;
  up::Uploads uploads(root.path() / "uploads");
  auto id = uploads.begin();
  ASSERT_TRUE(id);
  EXPECT_FALSE(uploads.write(*id, "0", "frame"));
  uploads.end(*id);
  EXPECT_FALSE(fs::exists(root.path() / "uploads" / *id));
  EXPECT_EQ(uploads.write(*id, "1", "frame"), up::Refusal::UnknownUpload);
  EXPECT_FALSE(uploads.take(*id));
}

}  // namespace
