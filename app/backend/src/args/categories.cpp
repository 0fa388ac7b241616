// Declared in tavo_app_lib::categories, beside the planner that reads it.

#include "args/categories.hpp"

namespace tavo_app_lib::categories {

namespace json = tavo_base::json;

// The pointer argument is never read; its type alone selects this overload, so a caller needs no
// CategoryEdit at hand.
const json::Kind& tavo_json_kind(const CategoryEdit*) {
  using E = CategoryEdit;
  // Built on the first call and shared by later ones, so a reference can be returned. "parentId"
  // fills parent_id; Create carries no id, and Active puts a list of ids under one flag.
  static const json::Tagged<E> kind{
      "CategoryEdit",
      json::variant<E::Create>("create", json::field("name", &E::Create::name),
                               json::field("parentId", &E::Create::parent_id),
                               json::field("active", &E::Create::active)),
      json::variant<E::Rename>("rename", json::field("id", &E::Rename::id), json::field("name", &E::Rename::name)),
      json::variant<E::Active>("active", json::field("ids", &E::Active::ids),
                               json::field("active", &E::Active::active)),
      json::variant<E::Move>("move", json::field("id", &E::Move::id), json::field("parentId", &E::Move::parent_id),
                             json::field("position", &E::Move::position)),
      json::variant<E::Delete>("delete", json::field("id", &E::Delete::id))};
  return kind;
}

}  // namespace tavo_app_lib::categories
