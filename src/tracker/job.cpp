/*
 * Keeps the current tracking job in one shared pointer and runs it on a detached thread.
 * startTrack validates a command, cancels the previous job, waits up to five seconds for it, then
 * publishes the new one and hands it to runTrack. Other calls copy the pointer under gJobLock and
 * then reach the job through its atomic cancel flag, its condLock and its condition variable. The
 * finished semaphore tells waiters that the thread is through.
 */
#include "tracker/job.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "tracker/output.hpp"
#include "tracker/parent.hpp"

namespace {

std::mutex gJobLock;
JobPtr gJob;

void cancel(TrackJob& job) {
  job.cancelled = true;
  // Taking the lock after setting the flag means a waiter that has just tested the flag is already
  // waiting when the notify comes.
  std::lock_guard lock(job.condLock);
  job.cond.notify_all();
}

std::chrono::milliseconds millis(double sec) {
  return std::chrono::milliseconds(static_cast<long>(sec * 1000));
}

}  // namespace

void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

JobPtr currentJob() {
  std::lock_guard lock(gJobLock);
  return gJob;
}

void cancelActive(const std::string* id) {
  JobPtr job = currentJob();
  if (!job || (id && *id != job->ident)) return;
  cancel(*job);
}

void stopJob(double waitSec) {
  JobPtr job = currentJob();
  if (!job) return;
  cancel(*job);
  // The permit goes straight back, so a second waiter also finds the job finished.
  if (job->finished.try_acquire_for(millis(waitSec))) job->finished.release();
}

void startTrack(const nlohmann::json& cmd) {
  auto id = textOf(cmd, "id");
  auto objects = cmd.find("objects");
  if (!id || !textOf(cmd, "video") || !numberOf(cmd, "startSec") || objects == cmd.end() ||
      !objects->is_array()) {
    emitError(id, "bad-request", "track needs id, video, startSec and objects");
    return;
  }
  // runStep uses arrays of four for its duplicate check, so this upper bound must not grow alone.
  if (objects->empty() || objects->size() > 4) {
    emitError(id, "bad-request", "track supports 1 to 4 objects");
    return;
  }
  std::vector<std::string> seen;
  for (const auto& o : *objects) {
    auto oid = textOf(o, "id");
    bool ok = oid && o.contains("box") && parseBox(o["box"]) &&
              std::find(seen.begin(), seen.end(), *oid) == seen.end();
    if (!ok) {
      emitError(id, "bad-request", "every object needs a unique id and a valid normalized box");
      return;
    }
    seen.push_back(*oid);
  }
  if (JobPtr old = currentJob()) {
    cancel(*old);
    if (old->finished.try_acquire_for(std::chrono::seconds(5))) old->finished.release();
  }
  auto job = std::make_shared<TrackJob>();
  job->ident = *id;
  job->request = cmd;
  job->lookaheadSec = std::clamp(numberOf(cmd, "lookaheadSec").value_or(20.0), 1.0, 60.0);
  // With startSec 10 and no lookaheadSec the limit begins at 30.
  job->limitSec = *numberOf(cmd, "startSec") + job->lookaheadSec;
  {
    std::lock_guard lock(gJobLock);
    gJob = job;
  }
  // The captured pointer keeps the job alive after gJob has moved on to another one.
  std::thread([job] {
    nameThread("qv-track");
    // Below the default class: tracking must not starve the reading thread.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
    try {
      runTrack(*job);
    } catch (const std::exception& e) {
      // A failure inside the vision library still ends the track the way the main program
      // expects: an error, then the last event of the track.
      logLine("track id=%s failed: %s\n", job->ident.c_str(), e.what());
      emitError(job->ident, "decode-failed", "reader failed");
      emitJson(ojson{{"event", "done"}, {"id", job->ident}, {"reason", "error"}});
    }
    {
      std::lock_guard lock(gJobLock);
      // A late thread must not clear the job that replaced it.
      if (gJob == job) gJob.reset();
    }
    job->finished.release();
  }).detach();
}

void raisePlayhead(const nlohmann::json& cmd) {
  JobPtr job = currentJob();
  auto t = numberOf(cmd, "timeSec");
  if (!job || !t || !std::isfinite(*t)) return;
  std::lock_guard lock(job->condLock);
  // The limit does not move back: with 20 s of lookahead and a limit of 30, time 12 gives 32,
  // while time 5 leaves 30.
  job->limitSec = std::max(job->limitSec, *t + job->lookaheadSec);
  job->cond.notify_all();
}

bool playheadCheck(TrackJob& job, double t, double trackedTo, std::vector<std::string>& samples,
                   int& stepsSinceFlush) {
  std::unique_lock lock(job.condLock);
  bool waited = false;
  if (t > job.limitSec && !job.cancelled) {
    flushSamples(job.ident, samples);
    emitJson(ojson{{"event", "throttled"}, {"id", job.ident}, {"trackedToSec", trackedTo}});
    waited = true;
    while (t > job.limitSec && !job.cancelled) {
      // The timeout lets the loop test parentGone four times a second even when nothing notifies.
      job.cond.wait_for(lock, std::chrono::milliseconds(250));
      if (parentGone()) _exit(0);
    }
    stepsSinceFlush = 0;
  }
  bool cancelled = job.cancelled;
  lock.unlock();
  if (cancelled) return false;
  if (waited) emitJson(ojson{{"event", "resumed"}, {"id", job.ident}});
  return true;
}
