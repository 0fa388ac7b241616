#include "tavo_app/glib_handles.hpp"

#include <gio/gio.h>

namespace tavo_app {

namespace {

using Work = std::function<void()>;

gboolean run_once(gpointer data) {
  (*static_cast<Work*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_work(gpointer data) { delete static_cast<Work*>(data); }

struct BackgroundJob {
  Work work;
  Work done;
};

}  // namespace

void post_to_main(std::function<void()> work) {
  // An idle source rather than g_main_context_invoke: the latter runs the
  // function at once on a thread that can acquire the context, which during
  // start-up or shutdown could be a worker.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new Work(std::move(work)), delete_work);
}

void run_in_background(std::function<void()> work, std::function<void()> done) {
  auto* job = new BackgroundJob{std::move(work), std::move(done)};
  GTask* task = g_task_new(nullptr, nullptr,
                           [](GObject*, GAsyncResult* result, gpointer) {
                             auto* finished = static_cast<BackgroundJob*>(g_task_get_task_data(G_TASK(result)));
                             finished->done();
                           },
                           nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<BackgroundJob*>(data); });
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    static_cast<BackgroundJob*>(data)->work();
    g_task_return_boolean(running, TRUE);
  });
  g_object_unref(task);
}

}  // namespace tavo_app
