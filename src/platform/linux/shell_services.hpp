#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/linux/bridge_reply.hpp"
#include "platform/linux/studio.hpp"

namespace studio {

// The shell's own services the page may use, each checked against the permissions of the
// configuration; anything else is refused.
void handle_shell_request(Studio& studio, const std::string& op, nlohmann::json args,
                          const std::shared_ptr<PageReply>& reply);

}  // namespace studio
