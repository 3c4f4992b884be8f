#pragma once

// Test doubles of the shell: a temporary application data directory, recorded events,
// and a way to call commands through the dispatcher and wait for their reply.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/app_handle.hpp"
#include "app/config.hpp"
#include "app/dispatcher.hpp"
#include "app/runtime.hpp"
#include "tracking/tracker_hub.hpp"
#include "video/media/thumbnail_jobs.hpp"

namespace testing_support {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("quorvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class FakeApp : public app::AppHandle {
 public:
  explicit FakeApp(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

  const app::Config& config() const override { return app::carried_config(); }
  base::Result<std::filesystem::path> app_data_dir() const override {
    if (data_dir_.empty()) return base::fail("no home directory");
    return data_dir_;
  }
  void emit(std::string_view event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
  }
  base::Result<app::Channel> open_channel(const nlohmann::json& value) override {
    if (!value.is_number_unsigned()) return base::fail(app::invalid_type(value, "a channel"));
    const auto id = value.get<std::uint64_t>();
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
    return std::find(granted_.begin(), granted_.end(), file) != granted_.end();
  }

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

 private:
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
      return Answer{false, app::command_not_found_text(name)};
    }
    if (answer.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
      return Answer{false, "test: no reply within 120 s"};
    }
    return answer.get();
  }
};

}  // namespace testing_support
