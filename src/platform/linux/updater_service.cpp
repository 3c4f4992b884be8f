/*
 * Answers the page's update requests by moving network and file work to the blocking pool and
 * reporting back through the reply and the progress channel. Both requests fetch the manifest
 * afresh and compare its version with the configured one. An install passes its local checks
 * first, then downloads while the sender turns chunk lengths into channel messages delivered on
 * the UI thread. Its success ends there too, where the restart path is stored before the reply
 * resolves. A stage that fails hands its message to a rejected reply.
 */
#include "platform/linux/updater_service.hpp"

#include <boost/asio/post.hpp>
#include <chrono>

#include "app/updater/update_install.hpp"
#include "base/executables.hpp"

namespace studio {

namespace {

using nlohmann::json;
namespace updater = app::updater;

void reject(const std::shared_ptr<PageReply>& reply, const std::string& text) {
  reply->reject(json(text).dump());
}

// Under automation the backend is a local stand-in the tests start on 127.0.0.1.
updater::TransferLimits transfer_limits(const Studio& studio) {
  updater::TransferLimits limits;
  limits.loopback_http = studio.options.automation;
  return limits;
}

base::Result<updater::UpdateOffer> fetch_offer(const Studio& studio) {
  auto text = updater::fetch_text(studio.backend_base_url + "/studio/update-manifest",
                                  transfer_limits(studio));
  if (!text) return text.error();
  return updater::read_manifest(*text, studio.config.updater.platform_key);
}

// Progress reaches the page at most every 50 ms; the chunk lengths are summed meanwhile
// so the page's count stays exact.
class ProgressSender {
 public:
  ProgressSender(Studio& studio, std::uint64_t channel) : studio_(studio), channel_(channel) {}

  void send(json message) {
    // The task may run after the worker's sender is gone, so it carries the Studio pointer and the
    // channel number, not `this`.
    run_on_ui([studio = &studio_, id = channel_, message = std::move(message)] {
      deliver_channel_message(*studio, id, message);
    });
  }
  void started(std::optional<std::uint64_t> total) {
    send({{"event", "Started"}, {"data", {{"contentLength", total ? json(*total) : json()}}}});
  }
  void chunk(std::uint64_t length) {
    // `last_` starts at the clock's epoch, so the first chunk normally goes out at once. Lengths
    // 1000, 2000 and 3000 at 0, 20 and 60 ms give one message of 1000, then one of 5000. Nothing
    // here locks, so calls must not overlap.
    pending_ += length;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(50)) return;
    flush();
    last_ = now;
  }
  void flush() {
    if (pending_ == 0) return;
    send({{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
    pending_ = 0;
  }

 private:
  Studio& studio_;
  std::uint64_t channel_;
  std::uint64_t pending_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

base::Result<std::filesystem::path> install(Studio& studio, ProgressSender& progress) {
  const auto& config = studio.config;
  if (studio.updater_public_key.empty()) {
    return base::fail("This build carries no update key, so updates cannot be verified.");
  }
  auto key = updater::parse_public_key(studio.updater_public_key);
  if (!key) return key.error();
  const auto exe = base::current_executable();
  if (!exe) return base::fail("The running program could not be found, so it cannot be updated.");
  auto dir = updater::replaceable_install_dir(*exe);
  if (!dir) return dir.error();
  // Reached only once the key, the program and its folder have passed, so an install that cannot
  // be replaced costs no request.
  auto offer = fetch_offer(studio);
  if (!offer) return offer.error();
  if (!updater::is_newer_version(offer->version, config.version)) {
    return base::fail("There is no newer version to install.");
  }
  updater::DownloadProgress events{[&](auto total) { progress.started(total); },
                                   [&](std::uint64_t n) { progress.chunk(n); }};
  if (auto done = updater::install_update(*offer, *key, {*dir, exe->filename().string()}, events,
                                          transfer_limits(studio));
      !done) {
    return done.error();
  }
  // Chunks held back by the 50 ms limit would otherwise be missing from the page's sum.
  progress.flush();
  return *dir / exe->filename();
}

}  // namespace

void check_for_update(Studio& studio, const std::shared_ptr<PageReply>& reply) {
  boost::asio::post(studio.runtime.blocking, [&studio, reply] {
    auto offer = fetch_offer(studio);
    if (!offer) return reject(reply, offer.error().message);
    if (!updater::is_newer_version(offer->version, studio.config.version)) {
      return reply->resolve("null");
    }
    reply->resolve(json{{"version", offer->version},
                        {"currentVersion", studio.config.version},
                        {"notes", offer->notes},
                        {"date", offer->pub_date}}
                       .dump());
  });
}

void download_and_install_update(Studio& studio, const json& args,
                                 const std::shared_ptr<PageReply>& reply) {
  const auto channel = args.find("onEvent");
  if (channel == args.end() || !channel->is_number_unsigned()) {
    return reject(reply, "The update's progress channel is missing.");
  }
  // The channel number is copied out because `args` need not outlive this call, while the job
  // does.
  boost::asio::post(studio.runtime.blocking, [&studio, reply, id = channel->get<std::uint64_t>()] {
    ProgressSender progress(studio, id);
    auto installed = install(studio, progress);
    if (!installed) return reject(reply, installed.error().message);
    progress.send({{"event", "Finished"}});
    // Queued after the progress messages. The path is set before the reply resolves, so a restart
    // the page then asks for finds it; a failed install leaves the path as it was.
    run_on_ui([&studio, reply, program = *installed] {
      studio.restart_program = program;
      reply->resolve("null");
    });
  });
}

void finish_previous_update() {
  if (auto exe = base::current_executable()) updater::remove_previous_install(exe->parent_path());
}

}  // namespace studio
