#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "app/instance_lock.hpp"

namespace tracking {
class TrackerHub;
}

namespace composition {

// The run events of the shell's loop that start-up and exit care about.
enum class RunEvent { Ready, ExitRequested, Exit, Other };

// The one-time start-up hook, run once window "main" exists and before the page's first
// command; `relaunch_args` restart the program if its package is renamed. Never fails.
void setup_app(const app::AppHandle& app, const std::vector<std::string>& relaunch_args);

// Takes the data directory for this run (the lock lives as long as the value) and, when
// no other running program uses it, removes what unfinished work of earlier runs left
// there. Runs before any command; nothing when the data directory cannot be made.
std::optional<app::InstanceLock> claim_data_directory(const app::AppHandle& app);

// At the loop's exit event the tracker program is stopped; every other event is ignored.
void handle_run_event(RunEvent event, tracking::TrackerHub& hub);

}  // namespace composition
