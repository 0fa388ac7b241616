#include "tavo_base/task_pool.hpp"

#include <cstdio>
#include <exception>
#include <thread>

namespace tavo_base {

TaskPool::TaskPool(std::chrono::milliseconds idle_timeout) : idle_timeout_(idle_timeout) {}

TaskPool::~TaskPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  work_ready_.notify_all();
  all_done_.wait(lock, [&] { return workers_ == 0; });
}

void TaskPool::spawn(Task task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  // Only start a worker when none is free for this task: an idle one, or one
  // still starting (it takes a task as soon as it runs). Otherwise the task
  // would wait behind the running ones.
  if (idle_ + starting_ >= queue_.size()) {
    work_ready_.notify_one();
    return;
  }
  ++workers_;
  ++starting_;
  std::thread([this] { worker_loop(); }).detach();
}

void TaskPool::wait_idle() {
  std::unique_lock lock(mutex_);
  all_done_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
}

std::size_t TaskPool::worker_count() const {
  std::lock_guard lock(mutex_);
  return workers_;
}

void TaskPool::worker_loop() {
  std::unique_lock lock(mutex_);
  --starting_;
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) break;
      ++idle_;
      const bool woke = work_ready_.wait_for(lock, idle_timeout_, [&] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woke) break;
      continue;
    }
    Task task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      // A task that throws is a programming error; the pool itself goes on.
      std::fprintf(stderr, "tâche interrompue : %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "tâche interrompue\n");
    }
    task = nullptr;  // release captures before reporting completion
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) all_done_.notify_all();
  }
  --workers_;
  all_done_.notify_all();
}

}  // namespace tavo_base
