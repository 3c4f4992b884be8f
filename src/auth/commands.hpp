#pragma once

#include "app/dispatcher.hpp"

namespace auth {

// The sign-in and session commands of the bridge.
void register_commands(app::CommandTable& table);

}  // namespace auth
