/*
 * Checks that the parallel loop runs each index exactly once, also when nested, and that an
 * exception thrown by one item reaches the caller without stopping the others.
 */
#include "tracker/workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

TEST(Workers, EveryItemRunsOnceAndAFailureComesBackAfterTheRest) {
  for (size_t count : {0u, 1u, 4u, 37u}) {
    std::vector<std::atomic<int>> runs(count);
    forEachParallel(count, [&](size_t k) {
      // Work that asks for workers itself runs on its own thread.
      std::atomic<int> inner{0};
      forEachParallel(3, [&](size_t) { inner += 1; });
      // Adding 100 when the nested loop miscounts lets the single check for 1 below catch that as
      // well as skipped or repeated items.
      runs[k] += inner == 3 ? 1 : 100;
    });
    for (size_t k = 0; k < count; ++k) EXPECT_EQ(runs[k], 1) << count << " items, item " << k;
  }
  std::atomic<int> done{0};
  EXPECT_THROW(forEachParallel(8,
                               [&](size_t k) {
                                 if (k == 2) throw std::runtime_error("vision failed");
                                 done += 1;
                               }),
               std::runtime_error);
  EXPECT_EQ(done, 7) << "the other items still ran";
}

}  // namespace
