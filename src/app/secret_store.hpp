#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace app {

// The user's credential store, addressed by service and account. Every call may block
// on the store's daemon. There is never a plain-file fallback.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The stored text, nullopt when there is no entry, or the store's failure text.
  virtual base::Result<std::optional<std::string>> read(std::string_view service,
                                                        std::string_view account) = 0;
  // Creates or replaces the entry.
  virtual base::Result<void> write(std::string_view service, std::string_view account,
                                   std::string_view secret) = 0;
  // Removing a missing entry succeeds.
  virtual base::Result<void> remove(std::string_view service, std::string_view account) = 0;
};

// The failure text of a store that cannot be reached at all.
inline constexpr const char* kNoSecretService =
    "no Secret Service is available, so sessions cannot be kept";

// What a shell without a credential store offers: every call fails with kNoSecretService.
class NoSecretStore final : public SecretStore {
 public:
  base::Result<std::optional<std::string>> read(std::string_view, std::string_view) override {
    return base::fail(kNoSecretService);
  }
  base::Result<void> write(std::string_view, std::string_view, std::string_view) override {
    return base::fail(kNoSecretService);
  }
  base::Result<void> remove(std::string_view, std::string_view) override {
    return base::fail(kNoSecretService);
  }
};

}  // namespace app
