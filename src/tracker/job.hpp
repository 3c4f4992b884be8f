// One tracking run at a time: its record, how a track command starts or replaces it, the
// playhead limit that holds it back, and its cancellation.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <semaphore>
#include <string>
#include <vector>

struct TrackJob {
  std::string ident;
  nlohmann::json request;
  std::atomic<bool> cancelled{false};
  std::mutex condLock;
  std::condition_variable cond;
  double limitSec = 0;
  double lookaheadSec = 20;
  std::binary_semaphore finished{0};
};
using JobPtr = std::shared_ptr<TrackJob>;

JobPtr currentJob();
void cancelActive(const std::string* id);
void startTrack(const nlohmann::json& command);
void raisePlayhead(const nlohmann::json& command);
// Cancels the running job and waits for it at most the given seconds.
void stopJob(double waitSec);

// Called by the tracking loop before every step. Returns false when the job is cancelled.
// Flushes the samples and reports throttled/resumed around a wait for the playhead.
bool playheadCheck(TrackJob& job, double t, double trackedTo, std::vector<std::string>& samples,
                   int& stepsSinceFlush);

void runTrack(TrackJob& job);
// Linux names threads with at most 15 characters.
void nameThread(const char* name);
