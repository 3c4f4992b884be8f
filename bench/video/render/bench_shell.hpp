/*
 * Lets a benchmark run a command in its own process and block until it answers. The benchmark
 * passes a BenchApp to the dispatcher in the command context, and takes a future from a
 * PromiseReply before dispatching. Whichever of resolve or reject the command calls fills that
 * future with a success flag and the JSON text.
 */
#pragma once

// The shell the render benchmarks call commands through: a data directory, no page.

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/app_handle.hpp"
#include "app/config.hpp"
#include "app/dispatcher.hpp"
#include "app/overlay_uploads.hpp"

namespace bench_shell {

class BenchApp : public app::AppHandle {
 public:
  explicit BenchApp(std::filesystem::path dir)
      : dir_(std::move(dir)), uploads_(app::overlay_uploads::uploads_root(dir_)) {}
  const app::Config& config() const override { return app::carried_config(); }
  base::Result<std::filesystem::path> app_data_dir() const override { return dir_; }
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
  base::Result<app::Channel> open_channel(const nlohmann::json&) override {
    return base::fail("no channels here");
  }
  void grant_file_access(const std::filesystem::path&) override {}
  // Every file a benchmark names is one it made itself.
  bool may_read_file(const std::filesystem::path&) const override { return true; }
  app::overlay_uploads::Uploads* overlay_uploads() override { return &uploads_; }

 private:
  // Must stay declared before uploads_: members initialise in declaration order, and the
  // constructor derives the uploads root from dir_.
  std::filesystem::path dir_;
  app::overlay_uploads::Uploads uploads_;
};

class PromiseReply : public app::Reply {
 public:
  // One answer per reply: a second set_value on the same promise throws std::future_error.
  void resolve(std::string json) override { promise.set_value({true, std::move(json)}); }
  void reject(std::string json) override { promise.set_value({false, std::move(json)}); }
  std::promise<std::pair<bool, std::string>> promise;
};

// Needs at least one value; {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives 2.5.
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::string base64(const std::string& bytes) {
  // Four characters per started group of three bytes: 4 bytes give 4 * (6 / 3) = 8.
  // EVP_EncodeBlock's closing NUL lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                  reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
  return out;
}

}  // namespace bench_shell
