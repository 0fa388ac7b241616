/*
 * Holds a JSON value behind a nullable pointer and makes it usable as a field of typed records. An
 * unset holder reads, compares and serialises as JSON null. The kind object at the end passes the
 * inner document to the tavo_base reader and writer.
 */
#include "tavo_connector/json_value.hpp"

#include <nlohmann/json.hpp>

#include "tavo_base/json.hpp"

namespace tavo_connector {

namespace json = tavo_base::json;

namespace {
// One shared null lets the const get() return a reference without allocating for an unset holder.
const nlohmann::json& null_value() {
  static const nlohmann::json null;
  return null;
}
}  // namespace

JsonValue::JsonValue() = default;
JsonValue::JsonValue(nlohmann::json value) : value_(std::make_unique<nlohmann::json>(std::move(value))) {}
JsonValue::JsonValue(const JsonValue& other)
    : value_(other.value_ ? std::make_unique<nlohmann::json>(*other.value_) : nullptr) {}
JsonValue::JsonValue(JsonValue&& other) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) value_ = other.value_ ? std::make_unique<nlohmann::json>(*other.value_) : nullptr;
  return *this;
}
JsonValue& JsonValue::operator=(JsonValue&& other) noexcept = default;
JsonValue::~JsonValue() = default;

const nlohmann::json& JsonValue::get() const { return value_ ? *value_ : null_value(); }

// Allocates on first use, so even a read through a non-const holder creates a stored null. take()
// or assignment ends the life of the returned reference.
nlohmann::json& JsonValue::get() {
  if (!value_) value_ = std::make_unique<nlohmann::json>();
  return *value_;
}

nlohmann::json JsonValue::take() {
  // nullptr converts to a JSON null here.
  if (!value_) return nullptr;
  nlohmann::json out = std::move(*value_);
  value_.reset();
  return out;
}

std::string JsonValue::text() const { return json::write(get()); }

// An unset holder equals one that stores an explicit null.
bool operator==(const JsonValue& a, const JsonValue& b) { return a.get() == b.get(); }

namespace {
class JsonValueKind final : public json::Kind {
 public:
  bool read(json::Reader& r, json::Node n, void* out) const override {
    // The non-const get() creates the target if needed, so reading works on a freshly constructed
    // JsonValue; out must really point to one, since the cast is unchecked.
    return json::KindOf<nlohmann::json>::get().read(r, n, &static_cast<JsonValue*>(out)->get());
  }
  void write(std::string& out, const void* value) const override {
    json::write_to(out, static_cast<const JsonValue*>(value)->get());
  }
  std::string typescript(json::TypeScript&) const override { return "unknown"; }
};
}  // namespace

const json::Kind& tavo_json_kind(const JsonValue*) {
  static const JsonValueKind kind;
  return kind;
}

}  // namespace tavo_connector
