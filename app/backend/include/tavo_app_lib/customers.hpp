#pragma once
// The plan storage shared by the previews that build their changes
// themselves: customer, group and import plans, and the category edits,
// product duplication and image copy of the catalog.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_store/journal.hpp"

namespace tavo_app_lib {
class Host;
namespace catalog {
struct Session;
}
}  // namespace tavo_app_lib

namespace tavo_app_lib::customers {

// Replaces the session's pending plan with {id, kind, label, no parameters,
// the changes} and returns its id: the current seconds XOR 0x5C XOR the
// number of changes rotated left by 26 bits. The plan's shop object is the
// kind's (`plan_entity`). Stores a plan without changes like any other.
std::uint64_t store_plan(const Host& host, catalog::Session& session, std::string_view kind, std::string label,
                         std::vector<tavo_store::journal::Change> changes);

}  // namespace tavo_app_lib::customers
