#pragma once

#include <string>
#include <vector>

#include "app/app_handle.hpp"

namespace tracking {
class TrackerHub;
}

namespace composition {

// The run events of the shell's loop that start-up and exit care about.
enum class RunEvent { Ready, ExitRequested, Exit, Other };

// The one-time start-up hook, run once window "main" exists and before the page's first
// command; `relaunch_args` restart the program if its package is renamed. Never fails.
void setup_app(const app::AppHandle& app, const std::vector<std::string>& relaunch_args);

// At the loop's exit event the tracker program is stopped; every other event is ignored.
void handle_run_event(RunEvent event, tracking::TrackerHub& hub);

}  // namespace composition
