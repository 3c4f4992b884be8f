/*
 * Stands in for the application shell, with files in a throwaway directory and events, grants and
 * secrets kept in memory. TestShell joins the parts: it owns the directory, the FakeApp and the
 * context, and its call() dispatches a command with a PromiseReply and blocks on the future. What
 * a command emits or grants is recorded in FakeApp under a mutex, and the accessors return copies,
 * so a test can look while other threads still work. Switches such as `available` and `refuse` are
 * set without a lock, so set them before starting work that reads them.
 */
#pragma once

// Test doubles of the shell: a temporary application data directory, recorded events,
// and a way to call commands through the dispatcher and wait for their reply.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_handle.hpp"
#include "app/config.hpp"
#include "app/dispatcher.hpp"
#include "app/local_files.hpp"
#include "app/overlay_uploads.hpp"
#include "app/runtime.hpp"
#include "tracking/tracker_hub.hpp"
#include "video/media/thumbnail_jobs.hpp"

namespace testing_support {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    // The process id and a random number keep test processes running side by side out of each
    // other's directories.
    path_ = std::filesystem::temp_directory_path() /
            ("quorvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // Owner rights on the top directory are added back first, as a test may have removed them and
    // deletion would fail. Errors go into `ec` because a destructor must not throw.
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would delete the directory while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The credential store kept in memory; `available = false` stands for a machine without
// a Secret Service.
class MemorySecretStore : public app::SecretStore {
 public:
  base::Result<std::optional<std::string>> read(std::string_view service,
                                                std::string_view account) override {
    std::lock_guard lock(mutex_);
    if (!available) return base::fail(app::kNoSecretService);
    const auto it = entries_.find({std::string(service), std::string(account)});
    // A missing entry is a success holding nullopt; only an unavailable store is an error.
    if (it == entries_.end()) return std::optional<std::string>{};
    return std::optional<std::string>(it->second);
  }
  base::Result<void> write(std::string_view service, std::string_view account,
                           std::string_view secret) override {
    std::lock_guard lock(mutex_);
    // refuse_writes fails writes alone, which gives a store that can still be read and cleared.
    if (!available || refuse_writes) return base::fail(app::kNoSecretService);
    entries_[{std::string(service), std::string(account)}] = std::string(secret);
    return {};
  }
  base::Result<void> remove(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    if (!available) return base::fail(app::kNoSecretService);
    // Erasing an absent key does nothing, so removing a missing entry succeeds, as the real
    // store's test also demands.
    entries_.erase({std::string(service), std::string(account)});
    return {};
  }
  // The entry of the program's service name, or nullopt.
  std::optional<std::string> entry(const std::string& account) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find({"com.quorvane.studio.auth", account});
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  // Skips the `available` and `refuse_writes` checks, so a test can fill a store that refuses its
  // callers.
  void set_entry(const std::string& account, const std::string& value) {
    std::lock_guard lock(mutex_);
    entries_[{"com.quorvane.studio.auth", account}] = value;
  }

  bool available = true;
  bool refuse_writes = false;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> entries_;
};

// The web-authentication sheet as a test drives it: `on_present` plays the browser (it
// runs on a thread of its own); a sheet stays open until cancelled or `close_by_user`.
class FakeWebAuthSheet : public app::WebAuthSheet {
 public:
  // Joins the browser threads while the members they use still exist. An `on_present` that does
  // not return would hang the test here.
  ~FakeWebAuthSheet() override {
    for (auto& browser : browsers_) browser.join();
  }
  // Stores `on_end` under a new id before `on_handle` reports that id, so the sheet can be
  // finished or cancelled at once. Ids start at 1. With `refuse` set it returns false and calls
  // neither callback.
  bool present(const std::string& url, OnHandle on_handle, OnEnd on_end) override {
    std::uint64_t id = 0;
    {
      std::lock_guard lock(mutex_);
      if (refuse) return false;
      id = ++next_id_;
      open_[id] = std::move(on_end);
      urls_.push_back(url);
    }
    // Called without the lock, since the handler may call back into the sheet and std::mutex
    // cannot be locked twice by one thread.
    on_handle(id);
    if (on_present) {
      std::lock_guard lock(mutex_);
      browsers_.emplace_back(on_present, url, id);
    }
    return true;
  }
  void cancel(std::uint64_t handle) override {
    // finish() locks the mutex itself, so it must run before the lock below is taken. The handle
    // is recorded even if that sheet had already ended.
    finish(handle, app::WebAuthOutcome{std::nullopt, std::nullopt, false, true});
    std::lock_guard lock(mutex_);
    cancelled_.push_back(handle);
  }
  // The callback is moved out of `open_` under the lock, so it runs at most once: if a result and
  // a cancel race, the later one finds no entry and returns. It is then called unlocked, so it may
  // use the sheet again.
  void finish(std::uint64_t handle, app::WebAuthOutcome outcome) {
    OnEnd on_end;
    {
      std::lock_guard lock(mutex_);
      const auto it = open_.find(handle);
      if (it == open_.end()) return;
      on_end = std::move(it->second);
      open_.erase(it);
    }
    on_end(std::move(outcome));
  }
  std::vector<std::string> urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
  }
  std::vector<std::uint64_t> cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

  std::function<void(std::string url, std::uint64_t handle)> on_present;
  bool refuse = false;

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, OnEnd> open_;
  std::vector<std::string> urls_;
  std::vector<std::uint64_t> cancelled_;
  std::vector<std::thread> browsers_;
};

class FakeApp : public app::AppHandle {
 public:
  // `uploads` is declared above `data_dir_` and so is initialised first, while the parameter still
  // holds the path. Swapping the two declarations would hand it a moved-from path.
  explicit FakeApp(std::filesystem::path data_dir)
      : uploads(app::overlay_uploads::uploads_root(data_dir)), data_dir_(std::move(data_dir)) {}

  const app::Config& config() const override { return config_; }
  // Tests point the sign-in settings at local stand-ins.
  app::Config& mutable_config() { return config_; }
  app::SecretStore& secrets() override { return secret_store; }
  app::WebAuthSheet& web_auth_sheet() override { return sheet; }
  void bring_main_window_forward() override { ++brought_forward; }
  app::overlay_uploads::Uploads* overlay_uploads() override { return &uploads; }
  base::Result<std::filesystem::path> app_data_dir() const override {
    if (data_dir_.empty()) return base::fail("no home directory");
    return data_dir_;
  }
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    // Dumping and parsing turns the ordered payload into the key-sorting type, so tests compare
    // events without regard to key order. Channel messages keep theirs.
    events_.emplace_back(std::string(event), nlohmann::json::parse(payload.dump()));
  }
  base::Result<app::Channel> open_channel(const nlohmann::json& value) override {
    // Negative numbers, fractions and strings are refused. So is an id built from a plain C++ int,
    // which the library stores as signed; a 1 parsed from text is unsigned.
    if (!value.is_number_unsigned()) return base::fail(app::invalid_type(value, "a channel"));
    const auto id = value.get<std::uint64_t>();
    // The channel captures `this`, so it must not be used after the FakeApp is gone.
    return app::Channel([this, id](const nlohmann::ordered_json& message) {
      std::lock_guard lock(mutex_);
      channel_messages_.emplace_back(id, message);
    });
  }
  void grant_file_access(const std::filesystem::path& file) override {
    std::lock_guard lock(mutex_);
    granted_.push_back(file);
  }
  bool may_read_file(const std::filesystem::path& file) const override {
    std::lock_guard lock(mutex_);
    // Paths are compared as written, without resolving them: a grant for /a/b.png does not cover
    // /a/./b.png.
    return std::find(granted_.begin(), granted_.end(), file) != granted_.end();
  }
  bool may_write_file(const std::filesystem::path& file) const override {
    return chosen.may_write(file);
  }
  bool may_replace_file(const std::filesystem::path& file) const override {
    return chosen.may_replace(file);
  }
  void offer_new_file(const std::filesystem::path& file) override { chosen.offer_new_file(file); }

  std::vector<std::pair<std::string, nlohmann::json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::pair<std::uint64_t, nlohmann::ordered_json>> channel_messages() const {
    std::lock_guard lock(mutex_);
    return channel_messages_;
  }
  std::vector<std::filesystem::path> granted() const {
    std::lock_guard lock(mutex_);
    return granted_;
  }

  MemorySecretStore secret_store;
  FakeWebAuthSheet sheet;
  // The save dialog's choices and the folders chosen for exports in this run.
  app::local_files::FileScope chosen;
  std::atomic<int> brought_forward{0};
  // The overlay uploads a page would send through the loopback server.
  app::overlay_uploads::Uploads uploads;

 private:
  app::Config config_ = app::carried_config();
  std::filesystem::path data_dir_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
  std::vector<std::pair<std::uint64_t, nlohmann::ordered_json>> channel_messages_;
  std::vector<std::filesystem::path> granted_;
};

// What a page request was answered with.
struct Answer {
  bool resolved = false;
  nlohmann::json value;  // the reply JSON, parsed
};

class PromiseReply : public app::Reply {
 public:
  void resolve(std::string json) override { settle(true, std::move(json)); }
  void reject(std::string json) override { settle(false, std::move(json)); }
  std::future<Answer> future() { return promise_.get_future(); }

 private:
  void settle(bool resolved, std::string json) {
    std::lock_guard lock(mutex_);
    // The first answer wins. Setting a promise a second time would throw.
    if (settled_) return;
    settled_ = true;
    compact_ = json;
    promise_.set_value(Answer{resolved, nlohmann::json::parse(json)});
  }
  std::mutex mutex_;
  bool settled_ = false;
  std::string compact_;
  std::promise<Answer> promise_;
};

// A shell context over a fresh data directory.
struct TestShell {
  // The order of these members matters: `app` needs the path of `dir`, and `ctx` is built from the
  // four members before it. Destruction runs backwards, so the directory is removed last.
  TempDir dir;
  FakeApp app{dir.path() / "data"};
  video::ThumbnailJobRegistry registry;
  tracking::TrackerHub hub;
  app::Runtime runtime;
  app::CommandContext ctx{app, registry, hub, runtime};

  // Calls a command as the page does and waits for its answer (at most 120 s).
  Answer call(const app::CommandTable& table, const std::string& name,
              nlohmann::json args = nlohmann::json::object()) {
    auto reply = std::make_shared<PromiseReply>();
    auto answer = reply->future();
    if (!app::dispatch_command(table, name, std::move(args), ctx, reply)) {
      // For an unknown command the dispatcher returns false, so the answer is made here instead of
      // waiting on the future.
      return Answer{false, app::command_not_found_text(name)};
    }
    if (answer.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
      return Answer{false, "test: no reply within 120 s"};
    }
    return answer.get();
  }
};

}  // namespace testing_support
