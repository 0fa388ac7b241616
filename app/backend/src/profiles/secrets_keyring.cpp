// Shop secrets in the Secret Service, through libsecret.

#include <libsecret/secret.h>

#include <string_view>

#include "tavo_app_lib/secrets.hpp"

namespace tavo_app_lib::profiles {

namespace {

// Part of the lookup key of each item: with another value, secrets already stored would no longer
// be found.
constexpr const char* kService = "com.calderwick.tavoro";

// Items are found by the service and account attributes; the flag leaves the schema name out of
// the match. The entry with a null name ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "com.calderwick.vardelle.ShopSecret",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SecretSchemaAttributeType(0)},
      },
  };
  return &kSchema;
}

// What the user can do about a keyring that cannot be used: on a desktop the
// "Connexion" (login) keyring opens with the session.
constexpr std::string_view kHowToOpen =
    " ; ouvrez une session de bureau, ou déverrouillez le trousseau « Connexion » dans le gestionnaire de "
    "trousseaux (Mots de passe et clés)";

// For problems the user can solve by opening or unlocking the keyring; other libsecret errors are
// passed on without this advice.
std::string keyring_problem(std::string_view what) { return std::string(what) + std::string(kHowToOpen); }

// RAII owners for the GLib objects this file touches.
struct ErrorHolder {
  // Filled by a GLib call through its address, and it must be null when that call starts. The
  // holder owns the error, so it stays a local: a copy would free the same GError twice.
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
  std::string text() const { return error ? error->message : "erreur inconnue"; }
};

template <typename T>
struct Unref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, Unref<T>>;

// SecretValue is a reference-counted boxed type, not a GObject, so g_object_unref must not be used
// on it.
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// Each operation first runs require_unlocked(), then makes one blocking libsecret call on the item
// with this service and account.
class KeyringStore final : public SecretStore {
 public:
  std::expected<void, std::string> write(const std::string& account, const std::string& secret) override {
    if (auto unlocked = require_unlocked(); !unlocked) return std::unexpected(unlocked.error());
    // The length is passed explicitly, so a secret containing a zero byte is kept whole.
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    const std::string label = "Vardelle " + account;
    ErrorHolder failure;
    // An item with the same attributes is updated, so writing twice leaves one secret per account.
    // The attribute pairs are variadic and need the closing nullptr.
    const gboolean stored =
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                          &failure.error, "service", kService, "account", account.c_str(), nullptr);
    if (!stored) return std::unexpected(failure.text());
    return {};
  }

  std::expected<std::optional<std::string>, std::string> read(const std::string& account) override {
    if (auto unlocked = require_unlocked(); !unlocked) return std::unexpected(unlocked.error());
    ErrorHolder failure;
    std::unique_ptr<SecretValue, ValueUnref> value(secret_password_lookup_binary_sync(
        schema(), nullptr, &failure.error, "service", kService, "account", account.c_str(), nullptr));
    // A null value means either a failure or no such item, so the error has to be looked at first.
    if (failure.error) return std::unexpected(failure.text());
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Copies the bytes out before the SecretValue that owns them is released.
    return std::string(bytes, length);
  }

  std::expected<bool, std::string> remove(const std::string& account) override {
    if (auto unlocked = require_unlocked(); !unlocked) return std::unexpected(unlocked.error());
    ErrorHolder failure;
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &failure.error, "service", kService,
                                                        "account", account.c_str(), nullptr);
    // FALSE without an error means that nothing matched; this returns false as a success, which
    // save() and remove() in the profile store rely on.
    if (failure.error) return std::unexpected(failure.text());
    return removed != FALSE;
  }

 private:
  // A lookup in a locked keyring answers "nothing" like a missing secret;
  // asking the service first tells the two apart.
  static std::expected<void, std::string> require_unlocked() {
    ErrorHolder failure;
    GObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &failure.error));
    if (!service) return std::unexpected(keyring_problem("trousseau du bureau injoignable (" + failure.text() + ")"));
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &failure.error));
    // The same holder serves both calls, since a successful first one left it null. A null
    // collection without an error means that no keyring has the default alias, which is handled
    // next.
    if (failure.error) return std::unexpected(failure.text());
    if (!collection) return std::unexpected(keyring_problem("aucun trousseau du bureau ouvert"));
    if (secret_collection_get_locked(collection.get())) {
      return std::unexpected(keyring_problem("trousseau du bureau verrouillé"));
    }
    return {};
  }
};

}  // namespace

// Creating the store does not contact the Secret Service; an unusable keyring shows up at the
// first read, write or remove.
std::unique_ptr<SecretStore> make_keyring_store() { return std::make_unique<KeyringStore>(); }

}  // namespace tavo_app_lib::profiles
