#pragma once

// The shell's updater for the page: "updater.check" answers the update the manifest
// offers for this platform (or null), "updater.download_and_install" downloads, verifies
// and installs it with progress on the request's channel. The restart that follows runs
// the new install.

#include <memory>
#include <nlohmann/json.hpp>

#include "platform/linux/bridge_reply.hpp"
#include "platform/linux/studio.hpp"

namespace studio {

void check_for_update(Studio& studio, const std::shared_ptr<PageReply>& reply);
void download_and_install_update(Studio& studio, const nlohmann::json& args,
                                 const std::shared_ptr<PageReply>& reply);

// Removes the install an update replaced, once the new program has started.
void finish_previous_update();

}  // namespace studio
