/*
 * Gives Condition and GridQuery their JSON form by pairing each key with the member that holds its
 * value. The two functions are overloads told apart by pointer type alone; the pointer has no name
 * and is never read, so no object is needed to ask for a description.
 */
#include "tavo_store/grid_query.hpp"

namespace tavo_store {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const Condition*) {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers that hold on to it.
  static const json::Record<Condition> kind{"Condition", json::field("field", &Condition::field),
                                            json::field("op", &Condition::op),
                                            json::defaulted("value", &Condition::value)};
  return kind;
}

const json::Kind& tavo_json_kind(const GridQuery*) {
  static const json::Record<GridQuery> kind{"GridQuery",
                                            json::defaulted("search", &GridQuery::search),
                                            json::field("active", &GridQuery::active),
                                            json::field("quick", &GridQuery::quick),
                                            json::field("category", &GridQuery::category),
                                            json::defaulted("conditions", &GridQuery::conditions),
                                            json::defaulted("any", &GridQuery::any),
                                            json::field("sort", &GridQuery::sort),
                                            json::defaulted("desc", &GridQuery::desc),
                                            json::field("offset", &GridQuery::offset),
                                            json::field("limit", &GridQuery::limit)};
  return kind;
}

}  // namespace tavo_store
