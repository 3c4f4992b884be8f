// A few threads for work that splits by object or by search region within one step.
#pragma once

#include <cstddef>
#include <functional>

// Runs work(0) .. work(count - 1) and returns when all are done: the caller takes a share,
// the process's workers (one fewer than the processors it may run on) the rest. Work
// started from inside a worker runs on the calling thread.
void forEachParallel(size_t count, const std::function<void(size_t)>& work);
