/*
 * Checks the three cloud commands: asking whether a file is local, requesting its download and
 * reading the download's progress. Most tests put a scripted provider behind a command table of
 * their own and compare what the dispatcher answers with what the provider was told to say,
 * including when it throws or blocks. The last test uses the application's full table with real
 * files on Linux. The provider's call counter shows whether a request got as far as the provider
 * at all.
 */
#include "video/media/cloud_status.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <stdexcept>

#include "composition/command_table.hpp"
#include "support/fake_app.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::TestShell;
using video::icloud_status::CloudFiles;
using video::icloud_status::LocalAvailability;

// A cloud provider standing in for the system: fixed answers, an optional failure, and a
// gate that holds the percentage question until the test opens it.
class FakeCloud final : public CloudFiles {
 public:
  LocalAvailability status = LocalAvailability::Local;
  std::optional<double> percent;
  // When set, each of the three provider calls throws after it has been counted.
  bool throws = false;
  // A shared_future lets several calls wait on one gate, and once it is open later waits return at
  // once.
  std::optional<std::shared_future<void>> gate;
  // Atomic because provider calls can run on a pool thread while the test reads the count.
  std::atomic<int> calls{0};

  LocalAvailability availability(const fs::path&) override {
    touch();
    return status;
  }
  bool request_download(const fs::path&) override {
    touch();
    return true;
  }
  std::optional<double> percent_downloaded(const fs::path&) override {
    touch();
    if (gate) gate->wait();
    return percent;
  }

 private:
  void touch() {
    // Counting comes before the throw, so a failed call still shows up in the total.
    ++calls;
    if (throws) throw std::runtime_error("provider failed");
  }
};

// Bundles a shell, a fake provider and a table holding just the cloud commands. The fixture keeps
// its own pointer to the fake, so a test can change the fake's answers after registration.
struct Cloud {
  TestShell shell;
  std::shared_ptr<FakeCloud> fake = std::make_shared<FakeCloud>();
  app::CommandTable table;
  Cloud() {
    video::icloud_status::register_commands(table, fake);
    // The granted path need not exist on disk, since the fake answers without looking at it.
    shell.app.grant_file_access("/videos/match.mp4");
  }
  testing_support::Answer call(const char* name, const std::string& path = "/videos/match.mp4") {
    return shell.call(table, name, {{"path", path}});
  }
};

TEST(CloudStatus, AvailabilityAnswersEachStatusOfTheProvider) {
  struct Case {
    LocalAvailability status;
    bool throws;
    const char* expected;
  };
  const Case cases[] = {
      {LocalAvailability::Local, false, "local"},
      {LocalAvailability::NotDownloaded, false, "notDownloaded"},
      {LocalAvailability::Downloading, false, "downloading"},
      {LocalAvailability::Unknown, false, "unknown"},
      {LocalAvailability::Local, true, "unknown"},  // the blocking task failed
  };
  // Each case gets a fresh fixture, so no status or failure carries over from the one before.
  for (const auto& c : cases) {
    Cloud cloud;
    cloud.fake->status = c.status;
    cloud.fake->throws = c.throws;
    const auto answer = cloud.call("check_local_availability");
    EXPECT_TRUE(answer.resolved) << c.expected;
    EXPECT_EQ(answer.value, c.expected);
  }
}

TEST(CloudStatus, ProgressIsClampedAndUnknownFiguresAreNull) {
  struct Case {
    std::optional<double> percent;
    bool throws;
    // Held as json so that one column can expect either a number or null.
    json expected;
  };
  // A figure slightly over the top is cut back, 100.4 to 100.0, while a negative one counts as
  // unknown and becomes null. Zero is a real answer and must not turn into null.
  const Case cases[] = {
      {42.5, false, 42.5},
      {0.0, false, 0.0},
      {100.4, false, 100.0},
      {-1.0, false, nullptr},
      {std::nullopt, false, nullptr},
      {50.0, true, nullptr},
  };
  for (const auto& c : cases) {
    Cloud cloud;
    cloud.fake->percent = c.percent;
    cloud.fake->throws = c.throws;
    const auto answer = cloud.call("check_download_progress");
    EXPECT_TRUE(answer.resolved) << c.expected;
    EXPECT_EQ(answer.value, c.expected);
  }
}

TEST(CloudStatus, ProgressStopsWaitingAtItsLimit) {
  Cloud cloud;
  std::promise<void> open;
  // The gate and the percentage are set before the first call, because from then on a pool thread
  // may be reading them.
  cloud.fake->gate = open.get_future().share();
  cloud.fake->percent = 30.0;
  // Called directly because this form takes the time limit as an argument. With 20 ms and a closed
  // gate the wait must run out, so 30.0 cannot be the answer yet.
  EXPECT_EQ(video::icloud_status::check_download_progress(
                cloud.shell.ctx, cloud.fake, "/videos/match.mp4", std::chrono::milliseconds(20)),
            std::nullopt);
  // The late answer is dropped; the pool thread is let go before the runtime ends. The gate
  // stays in place (open): the pool thread may still be waiting on it.
  open.set_value();
  // With the gate open the same provider answers in time, which shows that the earlier nullopt
  // came from the limit.
  EXPECT_EQ(cloud.call("check_download_progress").value, 30.0);
}

TEST(CloudStatus, RequestFailsOnlyWhenItsTaskFails) {
  Cloud cloud;
  auto answer = cloud.call("request_icloud_download");
  EXPECT_TRUE(answer.resolved);
  // The provider's true is not passed on: a successful request resolves with null.
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(cloud.fake->calls, 1);

  cloud.fake->throws = true;
  answer = cloud.call("request_icloud_download");
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.value, "request_failed");
}

TEST(CloudStatus, PathWithNulNeverReachesTheProvider) {
  Cloud cloud;
  // The length must be given, since a plain C string would end at the NUL: 9 characters before it,
  // the NUL itself and 5 after it make 15.
  const std::string path("/videos/a\0b.mp4", 15);
  EXPECT_EQ(cloud.call("check_local_availability", path).value, "unknown");
  EXPECT_EQ(cloud.call("check_download_progress", path).value, nullptr);
  const auto request = cloud.call("request_icloud_download", path);
  EXPECT_TRUE(request.resolved);
  EXPECT_EQ(request.value, nullptr);
  // All three commands gave their ordinary "don't know" answers, yet the count is still zero, so
  // the path was turned away before the provider was asked.
  EXPECT_EQ(cloud.fake->calls, 0);
}

TEST(CloudStatus, LinuxFilesAreLocalAndNeverDownload) {
  TestShell shell;
  const auto table = composition::build_command_table();
  const auto file = shell.dir.path() / "match.mp4";
  std::ofstream(file) << "data";
  const auto missing = (shell.dir.path() / "gone.mp4").string();
  shell.app.grant_file_access(file);
  // The missing file is granted as well, so its "unknown" below comes from the file being absent
  // and not from a refused path.
  shell.app.grant_file_access(missing);

  EXPECT_EQ(shell.call(table, "check_local_availability", {{"path", file.string()}}).value,
            "local");
  EXPECT_EQ(shell.call(table, "check_local_availability", {{"path", missing}}).value, "unknown");
  EXPECT_EQ(shell.call(table, "check_local_availability", {{"path", "."}}).value, "unknown");
  // Request and progress resolve with null for both paths, so a caller need not treat a missing
  // file as an error here.
  for (const auto& path : {file.string(), missing}) {
    const auto request = shell.call(table, "request_icloud_download", {{"path", path}});
    EXPECT_TRUE(request.resolved) << path;
    EXPECT_EQ(request.value, nullptr) << path;
    const auto progress = shell.call(table, "check_download_progress", {{"path", path}});
    EXPECT_TRUE(progress.resolved) << path;
    EXPECT_EQ(progress.value, nullptr) << path;
  }
}

}  // namespace
