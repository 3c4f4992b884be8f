#pragma once

#include <string>
#include <string_view>

namespace auth::session {

// Sets the process-wide keychain service name to `identifier` + ".auth"; a name that is
// already set is kept.
void init_keychain_service(std::string_view identifier);

// The service name every keychain access uses; an access before start-up fixes the
// program's own name.
std::string keychain_service();

}  // namespace auth::session
