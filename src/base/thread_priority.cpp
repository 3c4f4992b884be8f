#include "base/thread_priority.hpp"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace base::threads {

namespace fs = std::filesystem;

namespace {

// A thread's or process's name as /proc gives it, without its line end.
std::string name_in(const fs::path& comm) {
  std::string name;
  std::getline(std::ifstream(comm), name);
  return name;
}

// The parent of a process: the fourth field of its stat line, after the name in parentheses
// (which may itself hold spaces and parentheses).
pid_t parent_of(const fs::path& stat) {
  std::string line;
  std::getline(std::ifstream(stat), line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  const char* rest = line.c_str() + close + 1;
  char* end = nullptr;
  while (*rest == ' ') ++rest;
  if (*rest == '\0') return -1;
  ++rest;  // the state letter
  const long parent = std::strtol(rest, &end, 10);
  return end == rest ? -1 : static_cast<pid_t>(parent);
}

std::optional<pid_t> pid_named(const fs::path& entry) {
  const std::string digits = entry.filename().string();
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return static_cast<pid_t>(std::stol(digits));
}

struct FreeCpuSet {
  void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

}  // namespace

int usable_processors() {
  // Sets larger than the default are asked for until the kernel's fits.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    const std::unique_ptr<cpu_set_t, FreeCpuSet> set(CPU_ALLOC(cpus));
    if (!set) return 1;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set.get());
    if (::sched_getaffinity(0, size, set.get()) == 0)
      return std::max(1, CPU_COUNT_S(size, set.get()));
    if (errno != EINVAL) return 1;
  }
  return 1;
}

std::vector<pid_t> children_named(pid_t parent, std::string_view name) {
  std::vector<pid_t> children;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const auto pid = pid_named(entry.path());
    if (!pid || parent_of(entry.path() / "stat") != parent) continue;
    if (name_in(entry.path() / "comm") == name) children.push_back(*pid);
  }
  return children;
}

int lower_threads_named(pid_t process, std::string_view name, int nice) {
  int lowered = 0;
  std::error_code ec;
  for (const auto& entry :
       fs::directory_iterator(fs::path("/proc") / std::to_string(process) / "task", ec)) {
    const auto tid = pid_named(entry.path());
    if (!tid || name_in(entry.path() / "comm") != name) continue;
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(*tid));
    if (errno != 0 || now >= nice) continue;
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(*tid), nice) == 0) ++lowered;
  }
  return lowered;
}

}  // namespace base::threads
