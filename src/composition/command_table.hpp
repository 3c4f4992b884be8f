#pragma once

#include "app/dispatcher.hpp"

namespace composition {

// The program's command table: every module adds its commands here.
app::CommandTable build_command_table();

}  // namespace composition
