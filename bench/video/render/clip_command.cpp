// One command through the real dispatcher, as the page calls it: clip edit benchmarks
// (narration.sh) time it as a whole process against a plain encode.
//
//   bench_clip_command <data dir> <command> <arguments JSON file>
//
// In the arguments (and the items of their lists), the text "@base64:<path>" stands for
// that file's bytes in Base64 (a recording or an overlay frame as the page sends it). Prints the
// command's answer; exit 0 when it resolved.

#include <openssl/evp.h>

#include <fstream>
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app_handle.hpp"
#include "app/config.hpp"
#include "app/dispatcher.hpp"
#include "app/runtime.hpp"
#include "composition/command_table.hpp"
#include "tracking/tracker_hub.hpp"
#include "video/media/thumbnail_jobs.hpp"

namespace {

class BenchApp : public app::AppHandle {
 public:
  explicit BenchApp(std::filesystem::path dir) : dir_(std::move(dir)) {}
  const app::Config& config() const override { return app::carried_config(); }
  base::Result<std::filesystem::path> app_data_dir() const override { return dir_; }
  void emit(std::string_view, const nlohmann::json&) override {}
  base::Result<app::Channel> open_channel(const nlohmann::json&) override {
    return base::fail("no channels here");
  }
  void grant_file_access(const std::filesystem::path&) override {}

 private:
  std::filesystem::path dir_;
};

class PromiseReply : public app::Reply {
 public:
  void resolve(std::string json) override { promise.set_value({true, std::move(json)}); }
  void reject(std::string json) override { promise.set_value({false, std::move(json)}); }
  std::promise<std::pair<bool, std::string>> promise;
};

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                  reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: bench_clip_command <data dir> <command> <arguments JSON file>\n";
    return 2;
  }
  auto args = nlohmann::json::parse(read_all(argv[3]));
  const std::string marker = "@base64:";
  // Top-level values and the items of top-level lists (a drawing's overlay frames).
  auto substitute = [&](nlohmann::json& value) {
    if (value.is_string() && value.get<std::string>().rfind(marker, 0) == 0) {
      value = base64(read_all(value.get<std::string>().substr(marker.size())));
    }
  };
  for (auto& value : args) {
    substitute(value);
    if (value.is_array()) {
      for (auto& item : value) substitute(item);
    }
  }
  BenchApp bench_app(argv[1]);
  video::ThumbnailJobRegistry registry;
  tracking::TrackerHub hub;
  app::Runtime runtime;
  app::CommandContext ctx{bench_app, registry, hub, runtime};
  const auto table = composition::build_command_table();
  auto reply = std::make_shared<PromiseReply>();
  auto answer = reply->promise.get_future();
  if (!app::dispatch_command(table, argv[2], std::move(args), ctx, reply)) {
    std::cerr << app::command_not_found_text(argv[2]) << "\n";
    return 2;
  }
  const auto [resolved, text] = answer.get();
  std::cout << (resolved ? "resolved " : "failed ") << text << "\n";
  return resolved ? 0 : 1;
}
