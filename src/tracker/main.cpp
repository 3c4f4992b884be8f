// quorvane-tracker: finds and follows players for the studio, spoken to with JSON lines on
// standard input and output.
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <opencv2/core/utility.hpp>
#include <string>
#include <thread>

#include "tracker/detect.hpp"
#include "tracker/engine/policy.hpp"
#include "tracker/job.hpp"
#include "tracker/output.hpp"
#include "tracker/parent.hpp"
#include "tracker/policy_json.hpp"

namespace {

// Warm-up and detect jobs run one at a time, in arrival order, off the reading thread.
class SerialQueue {
 public:
  SerialQueue() {
    std::thread([this] {
      nameThread("qv-detect");
      while (true) {
        std::function<void()> work;
        {
          std::unique_lock lock(mutex_);
          ready_.wait(lock, [this] { return !work_.empty(); });
          work = std::move(work_.front());
          work_.pop_front();
        }
        work();
      }
    }).detach();
  }
  void push(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
    ready_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> work_;
};

void watchParent() {
  std::thread([] {
    nameThread("qv-watchdog");
    while (true) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      if (parentGone()) {
        cancelActive(nullptr);
        _exit(0);
      }
    }
  }).detach();
}

void dispatch(const nlohmann::json& cmd, SerialQueue& detects, bool& shutdown) {
  auto name = textOf(cmd, "cmd");
  const std::string c = name.value_or("");
  if (c == "ping") {
    emitJson(ojson{{"event", "pong"}, {"pid", static_cast<uint32_t>(getpid())}});
  } else if (c == "warmup") {
    detects.push(runWarmup);
  } else if (c == "detect") {
    detects.push([cmd] {
      try {
        runDetect(cmd);
      } catch (const std::exception& e) {
        logLine("detect failed: %s\n", e.what());
        emitError(textOf(cmd, "id"), "decode-failed", "could not decode a frame at that time");
      }
    });
  } else if (c == "track") {
    startTrack(cmd);
  } else if (c == "playhead") {
    raisePlayhead(cmd);
  } else if (c == "cancel") {
    auto id = textOf(cmd, "id");
    cancelActive(id ? &*id : nullptr);
  } else if (c == "shutdown") {
    shutdown = true;
  } else {
    emitError(std::nullopt, "bad-request", "unknown cmd " + (name ? *name : "(none)"));
  }
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  static char outBuffer[65536];
  std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
  rememberParent();
  watchParent();
  // The pictures handed to OpenCV are small crops: its worker threads would cost more than
  // they give, and the decoder already uses the other cores.
  cv::setNumThreads(1);
  // Every step allocates and frees pictures of a few hundred kilobytes to a few megabytes:
  // kept in the heap they are reused, where fresh mappings would fault in every page again.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);

  TrkPolicy defaults;
  trk_policy_default(defaults);
  emitJson(ojson{{"event", "ready"},
                 {"protocol", 1},
                 {"pid", static_cast<uint32_t>(getpid())},
                 {"maxObjects", 4},
                 {"policy", policyDictionary(defaults)}});
  SerialQueue detects;

  std::string line;
  bool shutdown = false;
  while (!shutdown && std::getline(std::cin, line)) {
    nlohmann::json cmd = nlohmann::json::parse(line, nullptr, false);
    if (!cmd.is_object()) {
      emitError(std::nullopt, "bad-request", "not a JSON object");
      continue;
    }
    dispatch(cmd, detects, shutdown);
  }
  stopJob(2.0);
  // Queued detects are not waited for; leave without running static destructors under them.
  std::fflush(stdout);
  _exit(0);
}
