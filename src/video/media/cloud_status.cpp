/*
 * Tells the page whether a file's data is on this machine, asks for its download and reports the
 * progress. Each command calls one function, which posts the provider's call to the blocking pool
 * and waits on a future for the outcome; exceptions from the provider become an ordinary answer
 * there. Only the progress check gives up after a time limit. As the functions hold up their
 * caller, they must not be called from the blocking pool itself: with its threads all waiting, the
 * posted task could not start.
 */
#include "video/media/cloud_status.hpp"

#include <sys/stat.h>

#include <boost/asio/post.hpp>
#include <future>

#include "app/runtime.hpp"

namespace video::icloud_status {

// The switch has no default, so a compiler can warn when an enumerator is added; Unknown leaves
// the switch and shares the last return with values outside the enum.
std::string_view availability_text(LocalAvailability availability) {
  switch (availability) {
    case LocalAvailability::Local:
      return "local";
    case LocalAvailability::NotDownloaded:
      return "notDownloaded";
    case LocalAvailability::Downloading:
      return "downloading";
    case LocalAvailability::Unknown:
      break;
  }
  return "unknown";
}

LocalAvailability LocalFiles::availability(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows symbolic links, so a link counts as local when its target exists. A failure for
  // another reason, such as a directory that may not be searched, also reads as Unknown.
  return ::stat(path.c_str(), &st) == 0 ? LocalAvailability::Local : LocalAvailability::Unknown;
}

bool LocalFiles::request_download(const std::filesystem::path&) { return true; }

std::optional<double> LocalFiles::percent_downloaded(const std::filesystem::path&) {
  return std::nullopt;
}

namespace {

// System calls end a path at its first NUL, so "/a", NUL, "b" would be looked up as "/a", a
// different file.
bool has_interior_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// Runs `work` on the blocking pool. The task (and the provider it holds) is shared with
// the pool, so an answer that arrives after the caller stopped waiting lands in the shared
// state and is dropped; a task that throws or is never run leaves a broken future.
template <class Work>
auto on_blocking_pool(app::CommandContext& ctx, Work work) {
  using T = decltype(work());
  // A packaged_task can only be moved, so the posted lambda holds it by shared pointer. Its
  // future, unlike one from std::async, does not wait in its destructor, which is what lets the
  // progress check return at its limit.
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
  auto answer = task->get_future();
  boost::asio::post(ctx.runtime.blocking, [task] { (*task)(); });
  return answer;
}

}  // namespace

LocalAvailability check_local_availability(app::CommandContext& ctx,
                                           const std::shared_ptr<CloudFiles>& files,
                                           const std::string& path) {
  // A relative path is answered as a missing file, as the probe and the renders do, and
  // so is a file the program may not read.
  if (has_interior_nul(path) || !std::filesystem::path(path).is_absolute() ||
      !ctx.app.may_read_file(path)) {
    return LocalAvailability::Unknown;
  }
  auto answer = on_blocking_pool(ctx, [files, path] { return files->availability(path); });
  try {
    return answer.get();
  } catch (...) {
    return LocalAvailability::Unknown;
  }
}

base::Result<void> request_icloud_download(app::CommandContext& ctx,
                                           const std::shared_ptr<CloudFiles>& files,
                                           const std::string& path) {
  // Success means that the task ended without an exception: the provider's own yes or no is not
  // passed on, and a path with an interior NUL is skipped and also ends in success.
  auto answer = on_blocking_pool(ctx, [files, path] {
    if (!has_interior_nul(path)) files->request_download(path);
  });
  try {
    answer.get();
    return {};
  } catch (...) {
    return base::fail("request_failed");
  }
}

std::optional<double> check_download_progress(app::CommandContext& ctx,
                                              const std::shared_ptr<CloudFiles>& files,
                                              const std::string& path,
                                              std::chrono::milliseconds limit) {
  if (has_interior_nul(path)) return std::nullopt;
  // The lambda owns copies of the provider pointer and the path because it may still run after
  // this function has returned at the limit.
  auto answer = on_blocking_pool(ctx, [files, path] { return files->percent_downloaded(path); });
  if (answer.wait_for(limit) != std::future_status::ready) return std::nullopt;
  try {
    const auto value = answer.get();
    // Written as a negated comparison so that NaN is refused too, which "*value < 0" would let
    // through. 37.5 stays as it is, 104.2 becomes 100 and -1 gives no figure.
    if (!value || !(*value >= 0)) return std::nullopt;
    return std::min(*value, 100.0);
  } catch (...) {
    return std::nullopt;
  }
}

void register_commands(app::CommandTable& table, std::shared_ptr<CloudFiles> files) {
  using app::CommandContext;
  using app::Mode;
  namespace arg = app::arg;
  // Each handler captures its own copy of the shared pointer, so the provider lives as long as the
  // handlers that use it.
  table.add(app::make_command(
      "check_local_availability", Mode::Async,
      [files](CommandContext& ctx, std::string path) -> base::Result<std::string> {
        return std::string(availability_text(check_local_availability(ctx, files, path)));
      },
      arg::text("path")));
  table.add(app::make_command(
      "request_icloud_download", Mode::Async,
      [files](CommandContext& ctx, std::string path) {
        return request_icloud_download(ctx, files, path);
      },
      arg::text("path")));
  table.add(app::make_command(
      "check_download_progress", Mode::Async,
      [files](CommandContext& ctx, std::string path) -> base::Result<std::optional<double>> {
        return check_download_progress(ctx, files, path);
      },
      arg::text("path")));
}

}  // namespace video::icloud_status
