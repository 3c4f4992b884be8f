/*
 * Keeps credentials in the desktop's secret service through libsecret's blocking calls. Each
 * operation finds its item by the same schema and the service and account pair, so what write
 * stores is what read and remove look for. Failures pass through one helper, which turns a GError
 * into the application's error type.
 */
#include "platform/linux/secret_store.hpp"

#include <libsecret/secret.h>

#include <string>

namespace studio {

namespace {

// Built once and kept for the life of the process. The entry with a null name ends the attribute
// list.
const SecretSchema* schema() {
  static const SecretSchema value = {"com.quorvane.studio.Credential",
                                     SECRET_SCHEMA_NONE,
                                     {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  return &value;
}

// A bus or service that is not there means no credential store at all.
base::Error failure(GError* error) {
  // Bus and I/O errors become the fixed text for a missing store; other errors keep libsecret's
  // message. The error is freed here, so callers must not touch it afterwards.
  const bool unreachable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR;
  std::string text = unreachable ? app::kNoSecretService : error->message;
  g_error_free(error);
  return base::fail(std::move(text));
}

}  // namespace

base::Result<std::optional<std::string>> LibsecretStore::read(std::string_view service,
                                                              std::string_view account) {
  // A string_view need not end in a null byte, so the parts are copied before being passed as C
  // strings.
  const std::string s(service), a(account);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(),
                                              "account", a.c_str(), nullptr);
  // A null secret comes back both on failure and when no item exists, so the error is checked
  // first; a missing item is an empty optional, not a failure.
  if (error != nullptr) return failure(error);
  if (secret == nullptr) return std::optional<std::string>{};
  std::string value(secret);
  secret_password_free(secret);
  return std::optional<std::string>(std::move(value));
}

base::Result<void> LibsecretStore::write(std::string_view service, std::string_view account,
                                         std::string_view secret) {
  const std::string s(service), a(account), value(secret);
  // The label is only for display in keyring tools; lookups use the attributes. Storing again
  // under the same pair replaces the secret.
  const std::string label = "Quorvane Studio (" + a + ")";
  GError* error = nullptr;
  secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                             nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
  if (error != nullptr) return failure(error);
  return {};
}

base::Result<void> LibsecretStore::remove(std::string_view service, std::string_view account) {
  const std::string s(service), a(account);
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(),
                             nullptr);
  // Only a set error counts as failure, so removing an item that does not exist succeeds.
  if (error != nullptr) return failure(error);
  return {};
}

}  // namespace studio
