#pragma once

#include "app/secret_store.hpp"

namespace studio {

// The Secret Service (gnome-keyring, KWallet) through libsecret: one generic item per
// service and account. An unreachable service reads as app::kNoSecretService.
class LibsecretStore final : public app::SecretStore {
 public:
  base::Result<std::optional<std::string>> read(std::string_view service,
                                                std::string_view account) override;
  base::Result<void> write(std::string_view service, std::string_view account,
                           std::string_view secret) override;
  base::Result<void> remove(std::string_view service, std::string_view account) override;
};

}  // namespace studio
