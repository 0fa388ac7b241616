// Declared in tavo_app_lib::bulk, beside the preview that reads it.

#include "args/bulk.hpp"

namespace tavo_app_lib::bulk {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const FieldOp*) {
  static const json::Tagged<FieldOp> kind{
      "FieldOp", json::variant<FieldOp::Active>("active", json::field("active", &FieldOp::Active::active)),
      json::variant<FieldOp::Stock>("stock"), json::variant<FieldOp::Value>("value")};
  return kind;
}

}  // namespace tavo_app_lib::bulk
