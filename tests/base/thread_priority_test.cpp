/*
 * Runs the thread and process helpers against live kernel state: real threads with set names and
 * nice values, forked children, and a narrowed processor mask. The threads and children are set up
 * first, the helper is asked about this process, and the answer is compared with what the kernel
 * then reports. Since names and priorities are set by the threads and children themselves, each
 * test has to wait for that before it can trust an answer. Whatever a test starts it also ends, by
 * joining threads or by killing and reaping children.
 */
#include "base/thread_priority.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The kernel's thread id, not the pthread_t handle, is what getpriority and setpriority take.
pid_t this_thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

int nice_of(pid_t tid) {
  // -1 is a valid nice value as well as the error return, so errno has to be cleared first and is
  // the only sign of failure.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  EXPECT_EQ(errno, 0);
  return nice;
}

// Threads with the given names and nice values that wait until the test is done with them.
class NamedThreads {
 public:
  struct Wanted {
    std::string name;
    int nice;
  };

  // Returns only when each thread has its name and nice value, because it waits for one thread's
  // id before starting the next. That also keeps tids_ in the order of wanted, which tid(i) relies
  // on.
  explicit NamedThreads(const std::vector<Wanted>& wanted) {
    for (const auto& thread : wanted) {
      std::promise<pid_t> started;
      auto tid = started.get_future();
      // The lambda is mutable because set_value changes the promise it owns. The Wanted entry is
      // copied in, as the vector passed by the caller may be gone while the thread still runs.
      threads_.emplace_back([this, thread, started = std::move(started)]() mutable {
        ::pthread_setname_np(::pthread_self(), thread.name.c_str());
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(this_thread_id()), thread.nice);
        // Must come after the name and the nice value are set: it releases the constructor, and
        // the test may look for the thread right away.
        started.set_value(this_thread_id());
        std::unique_lock lock(mutex_);
        done_changed_.wait(lock, [this] { return done_; });
      });
      tids_.push_back(tid.get());
    }
  }
  ~NamedThreads() {
    {
      // Setting done_ under the mutex keeps a thread that has just tested it from missing the
      // wake-up and sleeping forever, which would hang the joins below.
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_all();
    for (auto& thread : threads_) thread.join();
  }
  pid_t tid(size_t i) const { return tids_[i]; }

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::vector<std::thread> threads_;
  std::vector<pid_t> tids_;
};

TEST(ThreadPriority, LowersOnlyTheThreadsOfThatExactNameAndNeverRaisesOne) {
  const int own = nice_of(this_thread_id());
  ASSERT_LT(own, 5) << "the test needs room below its own priority";
  const NamedThreads threads({{"frame-worker", own},
                              {"frame-worker", own},
                              {"frame-worker-2", own},
                              {"frame-worke", own},
                              {"frame-worker", 15},
                              {"frame-worker", 10}});
  // Two, because only the first two have the exact name and a nice value below 10. The one at 15
  // would be raised by a change to 10, and the one at 10 is already there.
  EXPECT_EQ(base::threads::lower_threads_named(::getpid(), "frame-worker", 10), 2);
  struct Case {
    size_t thread;
    int nice;
  };
  for (const auto& [thread, nice] :
       {Case{0, 10}, Case{1, 10}, Case{2, own}, Case{3, own}, Case{4, 15}, Case{5, 10}}) {
    EXPECT_EQ(nice_of(threads.tid(thread)), nice) << "thread " << thread;
  }
  EXPECT_EQ(nice_of(this_thread_id()), own);
  // Done once, a second call finds nothing left to lower.
  EXPECT_EQ(base::threads::lower_threads_named(::getpid(), "frame-worker", 10), 0);
}

TEST(ThreadPriority, FindsNoThreadsOfAProcessThatIsGone) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  // Reaping matters: until waitpid returns, the ended child would remain as a zombie under its
  // process id.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_EQ(base::threads::lower_threads_named(child, "frame-worker", 10), 0);
}

TEST(ThreadPriority, FindsTheChildrenOfAName) {
  // Two children named alike, one named otherwise; each waits for its end.
  std::vector<pid_t> started;
  for (const char* name : {"page-process", "page-process", "other-process"}) {
    const pid_t child = ::fork();
    // The child stays in this block, so it never runs the rest of the test, and the death signal
    // ends it if the test stops before its own kill loop.
    if (child == 0) {
      ::prctl(PR_SET_NAME, name);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      while (true) ::pause();
    }
    ASSERT_GT(child, 0);
    started.push_back(child);
  }
  // A child's name is its own once it has set it: asked until then.
  std::vector<pid_t> found;
  // fork returns before the child has renamed itself, and until then it carries the parent's name,
  // so the first answers may hold fewer than two.
  while (found.size() < 2) {
    found = base::threads::children_named(::getpid(), "page-process");
    std::this_thread::yield();
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<pid_t>{started[0], started[1]}));
  while (base::threads::children_named(::getpid(), "other-process").empty()) {
    std::this_thread::yield();
  }
  EXPECT_EQ(base::threads::children_named(::getpid(), "other-process"),
            std::vector<pid_t>{started[2]});
  // For this process's parent the two are grandchildren, so this shows that only direct children
  // are found.
  EXPECT_TRUE(base::threads::children_named(::getppid(), "page-process").empty());
  for (const pid_t child : started) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
}

TEST(ThreadPriority, CountsTheProcessorsTheThreadMayRunOn) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  // Allowed processor numbers may have gaps, so the masks below are built from this list and not
  // from 0 upwards.
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
  }
  EXPECT_EQ(base::threads::usable_processors(), static_cast<int>(cpus.size()));
  // Confined in a thread of its own, so the rest of the test keeps its processors.
  for (size_t keep : {size_t{1}, size_t{2}}) {
    // A machine that grants one processor cannot check the case of two.
    if (keep > cpus.size()) continue;
    std::thread([&] {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (size_t i = 0; i < keep; ++i) CPU_SET(cpus[i], &some);
      ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
      EXPECT_EQ(base::threads::usable_processors(), static_cast<int>(keep));
    }).join();
  }
}

}  // namespace
