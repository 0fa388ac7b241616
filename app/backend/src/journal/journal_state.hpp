#pragma once
// The change journal shared by every command and session: one connection
// behind one lock, held for one journal call at a time:
//   journal.with([&](Journal& j) { return j.list(profile, 200); })
// Declared in tavo_app_lib::bulk (bulk::JournalState).

#include "tavo_base/guarded.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_app_lib::bulk {

using JournalState = tavo_base::Guarded<tavo_store::journal::Journal>;

}  // namespace tavo_app_lib::bulk
