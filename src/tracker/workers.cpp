/*
 * Spreads the indexes of one loop over a small process-wide pool of threads and the calling
 * thread. The caller queues one drain task per helper and then drains too, each taking the next
 * index from a shared counter under a mutex until none is left. A latch holds the caller until the
 * helpers have finished, because their tasks refer to locals on its stack. The first exception
 * caught is kept and rethrown only after that.
 */
#include "tracker/workers.hpp"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "tracker/job.hpp"

namespace {

thread_local bool tInsideWorker = false;

class Workers {
 public:
  explicit Workers(int threads) {
    for (int k = 0; k < threads; ++k)
      threads_.emplace_back([this] {
        nameThread("qv-worker");
        tInsideWorker = true;
        while (true) {
          std::function<void()> task;
          {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Tests the queue rather than stopping_, so tasks still queued at shutdown run before
            // the thread leaves.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
          }
          task();
        }
      });
  }
  ~Workers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  int size() const { return static_cast<int>(threads_.size()); }
  void push(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    ready_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;  // last: joined before the queue goes
};

int allowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(CPU_COUNT(&set), 1);
}

Workers& workers() {
  // The caller also works, so one processor is left for it: 1 processor gives no threads, 4 or
  // more give 3.
  static Workers pool(std::clamp(allowedProcessors() - 1, 0, 3));
  return pool;
}

}  // namespace

void forEachParallel(size_t count, const std::function<void(size_t)>& work) {
  Workers& pool = workers();
  // A worker waiting on the latch could block while the others wait likewise, so nested calls run
  // inline. Here an exception ends the loop at once, while the parallel path still runs the
  // remaining items.
  if (count <= 1 || pool.size() == 0 || tInsideWorker) {
    for (size_t k = 0; k < count; ++k) work(k);
    return;
  }
  // Items are taken in order by whoever is free, the caller included.
  std::mutex lock;
  size_t next = 0;
  std::exception_ptr failure;
  auto drain = [&] {
    while (true) {
      size_t k;
      {
        std::lock_guard g(lock);
        if (next >= count) return;
        k = next++;
      }
      try {
        work(k);
      } catch (...) {
        std::lock_guard g(lock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  // The caller counts as one taker: 3 items with 3 threads need only 2 helpers.
  size_t helpers = std::min<size_t>(static_cast<size_t>(pool.size()), count - 1);
  std::latch done(static_cast<std::ptrdiff_t>(helpers));
  for (size_t h = 0; h < helpers; ++h)
    pool.push([&] {
      drain();
      done.count_down();
    });
  drain();
  done.wait();
  if (failure) std::rethrow_exception(failure);
}
