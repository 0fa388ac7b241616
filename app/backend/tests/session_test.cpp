/*
 * Checks how commands share the open shop. FlagGuard raises a flag of the session for as long as
 * it lives and refuses a second holder, while Current hands out shared ownership of the session,
 * so replacing it does not disturb a command already at work.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "catalog/catalog.hpp"

namespace tavo_app_lib::catalog {
namespace {

TEST(FlagGuard, RefusesASecondRunAndReleasesOnEveryExit) {
  Session session;
  {
    auto first = FlagGuard::try_start(session.busy, "une opération est déjà en cours");
    ASSERT_TRUE(first);
    // The first guard is still in scope, so the flag is up and the caller gets its own message
    // back as a validation error.
    auto second = FlagGuard::try_start(session.busy, "une opération est déjà en cours");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), tavo_core::AppError::validation("une opération est déjà en cours"));
  }
  EXPECT_FALSE(session.busy.load());
  // A body that throws while holding the flag: the guard still lowers it.
  const auto failing_body = [&session] {
    auto guard = FlagGuard::try_start(session.syncing, "une synchronisation est déjà en cours");
    if (guard) throw std::runtime_error("body failed");
  };
  EXPECT_THROW(failing_body(), std::runtime_error);
  EXPECT_FALSE(session.syncing.load());
}

TEST(Current, CommandsKeepTheSessionTheyTook) {
  Current current;
  EXPECT_EQ(session(current).error(), tavo_core::AppError::validation("aucune boutique ouverte"));
  auto first = std::make_shared<Session>();
  first->shop_profile.id = "p1";
  current.replace(first);
  auto taken = session(current);
  ASSERT_TRUE(taken);
  auto second = std::make_shared<Session>();
  second->shop_profile.id = "p2";
  current.replace(second);
  // Drops the test's own reference; from here only the one held in taken keeps the first session
  // alive.
  first.reset();
  EXPECT_EQ((*taken)->shop_profile.id, "p1");  // still alive for the command that holds it
  EXPECT_EQ((*session(current))->shop_profile.id, "p2");
}

}  // namespace
}  // namespace tavo_app_lib::catalog
