/*
 * Lets a browser sign-in's redirect, the end of its sheet and a time limit race each other. The
 * sheet's callbacks and a task on the blocking pool write into one shared block, and the waiting
 * thread sleeps on its condition variable. Call open_sheet first and wait only if it returned
 * true, because the wait begins with the handle that one of its callbacks delivers.
 */
#include "auth/browser_wait.hpp"

#include <boost/asio/post.hpp>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "app/runtime.hpp"

namespace auth {

// Each callback and the listener task hold their own reference, so one that comes late can still
// write here after the BrowserWait is gone.
struct BrowserWait::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  // Outer empty: the shell has not answered yet. Inner empty: it answered without a handle, so
  // there is nothing to cancel.
  std::optional<std::optional<std::uint64_t>> handle;
  std::optional<app::WebAuthOutcome> sheet;
  std::optional<base::Result<callback_server::CallbackResult>> redirect;
};

BrowserWait::BrowserWait(app::CommandContext& ctx,
                         std::shared_ptr<callback_server::LoopbackServer> server)
    : ctx_(ctx), server_(std::move(server)), shared_(std::make_shared<Shared>()) {}

BrowserWait::~BrowserWait() { server_->stop(); }

bool BrowserWait::open_sheet(const std::string& url) {
  auto on_handle = [shared = shared_](std::optional<std::uint64_t> handle) {
    std::lock_guard lock(shared->mutex);
    shared->handle = handle;
    shared->changed.notify_all();
  };
  auto on_end = [shared = shared_](app::WebAuthOutcome outcome) {
    std::lock_guard lock(shared->mutex);
    // The first end is kept; a later one is dropped.
    if (!shared->sheet) shared->sheet = std::move(outcome);
    shared->changed.notify_all();
  };
  return ctx_.app.web_auth_sheet().present(url, on_handle, on_end);
}

RedirectOrSheet BrowserWait::await_redirect_or_sheet(std::chrono::seconds limit) {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [&] { return shared_->handle.has_value(); });
  const auto handle = *shared_->handle;
  // Taken after the handle has come, so the time spent presenting the sheet does not count.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  lock.unlock();

  // The listener's wait holds a thread of the blocking pool, never a worker.
  boost::asio::post(ctx_.runtime.blocking, [server = server_, shared = shared_] {
    auto result = server->await_callback();
    std::lock_guard guard(shared->mutex);
    shared->redirect = std::move(result);
    shared->changed.notify_all();
  });

  lock.lock();
  const bool ended = shared_->changed.wait_until(
      lock, deadline, [&] { return shared_->redirect || shared_->sheet; });
  RedirectOrSheet out;
  if (!ended) {
    // If both ends are in when the waiter wakes, the redirect wins because it is tested first.
    out.end = RedirectOrSheet::End::TimeLimit;
  } else if (shared_->redirect) {
    out.end = RedirectOrSheet::End::Redirect;
    out.redirect = *shared_->redirect;
  } else {
    out.end = RedirectOrSheet::End::Sheet;
    out.sheet = *shared_->sheet;
  }
  // Released before cancelling, since on_end takes the same mutex and would deadlock if cancel ran
  // it directly.
  lock.unlock();
  if (out.end == RedirectOrSheet::End::Redirect && handle) {
    ctx_.app.web_auth_sheet().cancel(*handle);
  }
  // Makes the posted await_callback return, which frees its pool thread.
  if (out.end != RedirectOrSheet::End::Redirect) server_->stop();
  return out;
}

}  // namespace auth
