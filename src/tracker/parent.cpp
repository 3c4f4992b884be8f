/*
 * Compares getppid() with the id that rememberParent() stored, so that call must come first.
 */
#include "tracker/parent.hpp"

#include <unistd.h>

#include <atomic>

namespace {
std::atomic<pid_t> gParent{0};
}

void rememberParent() { gParent = getppid(); }
bool parentGone() { return getppid() != gParent; }
