#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "platform/linux/bridge_reply.hpp"
#include "platform/linux/studio.hpp"

namespace studio {

// Native open and save dialogs. Arguments: title, defaultPath, filters [{name,
// extensions}], and for opening multiple and directory. The answer is the chosen path (a
// list when multiple) or null when cancelled; chosen files become readable by the page.
void show_open_dialog(Studio& studio, const nlohmann::json& args,
                      const std::shared_ptr<PageReply>& reply);
void show_save_dialog(Studio& studio, const nlohmann::json& args,
                      const std::shared_ptr<PageReply>& reply);

}  // namespace studio
