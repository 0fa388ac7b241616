#pragma once
// Worker threads for command bodies and other background work.
//
// The pool grows on demand: a task never waits behind an unrelated one, since
// a new worker starts whenever every existing worker is busy. Workers that
// stay idle for a while exit, so a burst does not leave threads behind.
// Blocking I/O inside tasks (HTTP, SQLite) is expected.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace tavo_base {

class TaskPool {
 public:
  using Task = std::function<void()>;

  explicit TaskPool(std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
  // Waits for every queued and running task to finish.
  ~TaskPool();

  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(Task task);

  // Blocks until no task is queued or running (tests and orderly shutdown).
  void wait_idle();

  std::size_t worker_count() const;

 private:
  void worker_loop();

  const std::chrono::milliseconds idle_timeout_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable all_done_;
  std::deque<Task> queue_;
  std::size_t workers_ = 0;
  std::size_t idle_ = 0;
  std::size_t starting_ = 0;  // started, not yet looking for work
  std::size_t running_ = 0;
  bool stopping_ = false;
};

}  // namespace tavo_base
