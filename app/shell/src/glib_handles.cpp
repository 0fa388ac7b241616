#include "tavo_app/glib_handles.hpp"

namespace tavo_app {

namespace {

using Work = std::function<void()>;

gboolean run_once(gpointer data) {
  (*static_cast<Work*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_work(gpointer data) { delete static_cast<Work*>(data); }

}  // namespace

void post_to_main(std::function<void()> work) {
  // An idle source rather than g_main_context_invoke: the latter runs the
  // function at once on a thread that can acquire the context, which during
  // start-up or shutdown could be a worker.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new Work(std::move(work)), delete_work);
}

}  // namespace tavo_app
