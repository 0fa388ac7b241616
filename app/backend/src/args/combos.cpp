// Declared in tavo_app_lib::combos, beside the commands that read it.

#include "args/combos.hpp"

namespace tavo_app_lib::combos {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const Draft*) {
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid. The key "default" goes to is_default because default is a reserved word in C++. The
  // price impact is bound as text, not as a number.
  static const json::Record<Draft> kind{"Draft",
                                        json::field("attributeIds", &Draft::attribute_ids),
                                        json::field("label", &Draft::label),
                                        json::field("reference", &Draft::reference),
                                        json::field("ean13", &Draft::ean13),
                                        json::field("priceImpact", &Draft::price_impact),
                                        json::field("quantity", &Draft::quantity),
                                        json::field("default", &Draft::is_default)};
  return kind;
}

}  // namespace tavo_app_lib::combos
