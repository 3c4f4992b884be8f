#pragma once

// Processors and priorities as the kernel sees them: how many processors this program may
// run on, and lowering the priority of single threads of a process, found by name.

#include <sys/types.h>

#include <string_view>
#include <vector>

namespace base::threads {

// The processors the calling thread may run on, which the threads and children it starts
// inherit; at least 1.
int usable_processors();

// The direct children of process `parent` whose name (the kernel's, at most 15 characters)
// is `name`.
std::vector<pid_t> children_named(pid_t parent, std::string_view name);

// Gives every thread of `process` named exactly `name` the nice value `nice`, unless it is
// already at that value or lower in priority: a thread is never raised. Answers how many
// were lowered.
int lower_threads_named(pid_t process, std::string_view name, int nice);

}  // namespace base::threads
