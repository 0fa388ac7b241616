#pragma once
// The change journal shared by every command and session: one connection
// behind one lock, held for one journal call at a time.

#include <mutex>
#include <utility>

#include "tavo_store/journal.hpp"

namespace tavo_app_lib::bulk {

class JournalState {
 public:
  explicit JournalState(tavo_store::journal::Journal journal) : journal_(std::move(journal)) {}

  // Runs `call` with the journal locked: `with([](Journal& j) { return j.list(…); })`.
  template <class Call>
  auto with(Call&& call) {
    std::lock_guard lock(mutex_);
    return std::forward<Call>(call)(journal_);
  }

 private:
  std::mutex mutex_;
  tavo_store::journal::Journal journal_;
};

}  // namespace tavo_app_lib::bulk
