#pragma once
// An owned untyped JSON value that headers can hold without the full JSON
// library: the module answers passed through as they came (order and
// customer details, cart rules, category texts) and the free-form values of
// bulk-write rows. Code that looks inside includes <nlohmann/json.hpp>.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace tavo_base::json {
class Kind;
}

namespace tavo_connector {

class JsonValue {
 public:
  JsonValue();                      // JSON null
  JsonValue(nlohmann::json value);  // NOLINT: implicit, a value stands for itself
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue();

  // A moved-from value reads as null.
  const nlohmann::json& get() const;
  nlohmann::json& get();
  const nlohmann::json& operator*() const { return get(); }
  nlohmann::json& operator*() { return get(); }
  const nlohmann::json* operator->() const { return &get(); }
  nlohmann::json* operator->() { return &get(); }
  // Hands the value over, leaving null behind.
  nlohmann::json take();

  // Compact JSON text, written like every record of the protocol.
  std::string text() const;

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  std::unique_ptr<nlohmann::json> value_;
};

// Any JSON value read as it is (in text, a key repeated inside an object
// keeps its last value) and written compactly.
const tavo_base::json::Kind& tavo_json_kind(const JsonValue*);

}  // namespace tavo_connector
