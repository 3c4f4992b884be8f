/*
 * Checks how a registry hands out cancel flags by key and kind, and how times become file names
 * and arguments. The registry tests hold the flags from earlier registrations and read them after
 * later calls, so the order of calls matters. The naming test compares exact strings and needs no
 * registry.
 */
#include "video/media/thumbnail_jobs.hpp"

#include <gtest/gtest.h>

#include "video/media/thumbnails.hpp"

namespace {

using video::ThumbnailJobKind;
using video::ThumbnailJobRegistry;

bool is_set(const video::CancelFlag& flag) { return flag->load(); }

TEST(ThumbnailJobRegistry, RegisteringCancelsEveryJobOfTheSameKindOnly) {
  ThumbnailJobRegistry registry;
  auto first = registry.register_job("a-local-0-10", ThumbnailJobKind::Generation);
  auto prefetch = registry.register_job("prefetch-a-local-0-10", ThumbnailJobKind::Prefetch);
  // The key differs from the first one, yet that job is cancelled because both are Generation
  // jobs.
  auto whole = registry.register_job("b", ThumbnailJobKind::Generation);
  EXPECT_TRUE(is_set(first));
  EXPECT_FALSE(is_set(prefetch));
  EXPECT_FALSE(is_set(whole));

  auto again = registry.register_job("b", ThumbnailJobKind::Generation);
  EXPECT_TRUE(is_set(whole)) << "the same key is cancelled too";
  EXPECT_FALSE(is_set(again));
  EXPECT_FALSE(is_set(prefetch));
}

TEST(ThumbnailJobRegistry, AJobRemovesOnlyItsOwnEntry) {
  ThumbnailJobRegistry registry;
  auto older = registry.register_job("k", ThumbnailJobKind::Generation);
  auto newer = registry.register_job("k", ThumbnailJobKind::Generation);
  // The older flag no longer matches the entry for "k", so nothing is removed. Otherwise a
  // replaced job that ends late would drop its successor's entry.
  registry.unregister_job("k", older);
  ASSERT_TRUE(registry.contains("k"));

  registry.cancel("k");
  EXPECT_TRUE(is_set(newer));
  EXPECT_TRUE(registry.contains("k")) << "cancelling leaves the entry to its job";
  registry.unregister_job("k", newer);
  EXPECT_FALSE(registry.contains("k"));

  registry.cancel("unknown");
  EXPECT_FALSE(registry.contains("unknown"));
}

TEST(ThumbnailNames, WindowsPreviewsAndTimesAreWrittenAsTheCacheExpects) {
  struct Case {
    double start, end;
    const char* name;
  };
  // Halves round away from zero: 12.5 gives 13 and -2.5 gives -3.
  for (const Case& c : {Case{12.5, 102.4, "local-13-102"}, Case{12.4, 102.4, "local-12-102"},
                        Case{12.0, 102.0, "local-12-102"}, Case{-0.4, 0.5, "local-0-1"},
                        Case{-2.5, -1.5, "local--3--2"}}) {
    EXPECT_EQ(video::thumbnails::window_dir_name(c.start, c.end), c.name) << c.start;
  }
  struct Preview {
    double t;
    const char* name;
  };
  // The names fit steps of 0.2: 0.31 / 0.2 = 1.55 rounds to 2, hence 0.4.
  for (const Preview& c : {Preview{12.39, "preview_12.4.jpg"}, Preview{12.41, "preview_12.4.jpg"},
                           Preview{0.0, "preview_0.0.jpg"}, Preview{-0.0, "preview_0.0.jpg"},
                           Preview{0.31, "preview_0.4.jpg"}, Preview{7.0, "preview_7.0.jpg"}}) {
    EXPECT_EQ(video::thumbnails::preview_file_name(c.t), c.name) << c.t;
  }
  EXPECT_EQ(video::thumbnails::time_argument(12), "12");
  EXPECT_EQ(video::thumbnails::time_argument(12.5), "12.5");
  EXPECT_EQ(video::thumbnails::time_argument(0.1 * 3), "0.30000000000000004");
  EXPECT_EQ(video::thumbnails::time_argument(1e21), "1000000000000000000000");
}

}  // namespace
