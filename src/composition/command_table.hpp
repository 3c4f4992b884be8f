#pragma once

#include "app/dispatcher.hpp"

namespace app {

// The program's command table: every module adds its commands here.
CommandTable build_command_table();

}  // namespace app
