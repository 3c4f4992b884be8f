#include "app/page_workers.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// A child standing in for the engine's page process: named as it is, with a page thread
// and one web worker's thread; it waits to be killed.
pid_t start_page_process() {
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::prctl(PR_SET_NAME, std::string(app::page_workers::kWebProcessName).c_str());
    std::thread worker([] {
      ::pthread_setname_np(::pthread_self(),
                           std::string(app::page_workers::kWorkerThreadName).c_str());
      while (true) ::pause();
    });
    while (true) ::pause();
  }
  return child;
}

// The nice value of `pid`'s thread `tid`: the 19th field of its stat line after the name.
int nice_of(pid_t pid, pid_t tid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 0; i < 17; ++i) rest >> field;
  return std::stoi(field);
}

TEST(PageWorkers, LowersTheWorkerThreadOfAPageProcessOnceAndLeavesItsPageThread) {
  const pid_t page = start_page_process();
  ASSERT_GT(page, 0);
  // The child names itself and its worker once it runs: asked until it has.
  int lowered = 0;
  while (lowered == 0) {
    lowered = app::page_workers::lower_worker_threads();
    std::this_thread::yield();
  }
  EXPECT_EQ(lowered, 1);
  EXPECT_EQ(app::page_workers::lower_worker_threads(), 0);
  errno = 0;
  const int own = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  EXPECT_EQ(nice_of(page, page), own);
  ::kill(page, SIGKILL);
  ::waitpid(page, nullptr, 0);
}

}  // namespace
