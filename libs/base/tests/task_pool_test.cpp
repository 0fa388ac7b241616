/*
 * Runs a task pool through its public calls: tasks are spawned, wait_idle blocks until they have
 * finished, and promises or atomics carry the results back to the test thread.
 */
#include "tavo_base/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace tavo_base {
namespace {

TEST(TaskPool, BlockedTaskDoesNotDelayAnother) {
  TaskPool pool;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> second_ran;
  pool.spawn([released] { released.wait(); });
  pool.spawn([&] { second_ran.set_value(); });
  // The second task runs while the first is still blocked.
  EXPECT_EQ(second_ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Must come before wait_idle, which would otherwise wait forever on the first task.
  release.set_value();
  pool.wait_idle();
}

TEST(TaskPool, RunsEveryTaskAndReusesIdleWorkers) {
  TaskPool pool;
  std::atomic<int> count = 0;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 20; ++i) pool.spawn([&] { ++count; });
    pool.wait_idle();
  }
  EXPECT_EQ(count.load(), 60);
  // At most 20 tasks are pending in a round, so more workers would mean idle ones were not reused.
  EXPECT_LE(pool.worker_count(), 20u);
}

TEST(TaskPool, IdleWorkersExit) {
  TaskPool pool(std::chrono::milliseconds(20));
  pool.spawn([] {});
  pool.wait_idle();
  // Polls for at most 200 x 10 ms, about 2 s, against a 20 ms idle limit.
  for (int i = 0; i < 200 && pool.worker_count() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pool.worker_count(), 0u);
}

TEST(TaskPool, ThrowingTaskDoesNotStopThePool) {
  TaskPool pool;
  std::atomic<bool> ran = false;
  pool.spawn([] { throw std::runtime_error("boom"); });
  pool.wait_idle();
  pool.spawn([&] { ran = true; });
  pool.wait_idle();
  EXPECT_TRUE(ran.load());
}

}  // namespace
}  // namespace tavo_base
