// Declared in tavo_app_lib::groups, beside the planner that reads it.

#include "args/groups.hpp"

namespace tavo_app_lib::groups {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const GroupEdit*) {
  using E = GroupEdit;
  // Update repeats the fields of Create after an id, while Delete names two groups: the one
  // removed and its replacement. The reduction is bound as a string, so a text such as "12,5"
  // passes this step as typed and is left to the planner.
  static const json::Tagged<E> kind{
      "GroupEdit",
      json::variant<E::Create>(
          "create", json::field("name", &E::Create::name), json::field("reduction", &E::Create::reduction),
          json::field("taxIncluded", &E::Create::tax_included), json::field("showPrices", &E::Create::show_prices)),
      json::variant<E::Update>("update", json::field("id", &E::Update::id), json::field("name", &E::Update::name),
                               json::field("reduction", &E::Update::reduction),
                               json::field("taxIncluded", &E::Update::tax_included),
                               json::field("showPrices", &E::Update::show_prices)),
      json::variant<E::Delete>("delete", json::field("id", &E::Delete::id),
                               json::field("replacement", &E::Delete::replacement))};
  return kind;
}

}  // namespace tavo_app_lib::groups
