#include "tavo_app/run.hpp"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "tavo_app/context.hpp"
#include "tavo_app/glib_handles.hpp"
#include "tavo_app/rendering.hpp"
#include "tavo_app/script_memory.hpp"
#include "tavo_app/start_options.hpp"

namespace tavo_app {

namespace {

constexpr std::size_t kContextStack = std::size_t{8} * 1024 * 1024;
constexpr const char* kApplicationId = "com.calderwick.vardelle";
constexpr int kFatalStatus = 101;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(kFatalStatus);
}

[[noreturn]] void start_failed(const std::string& error) { fatal("échec du démarrage de WebKitGTK : " + error); }

// The back end refused to start (another process holds the data folder, the
// folder cannot be made). The user launched a window, not a terminal: the
// reason is shown in a dialog as well, unless a WebDriver session drives the
// application, where nobody would close it.
[[noreturn]] void back_end_failed(const std::string& error, bool automation) {
  std::fprintf(stderr, "échec du démarrage de WebKitGTK : %s\n", error.c_str());
  std::fflush(stderr);
  if (!automation) {
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", error.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Vardelle");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }
  std::_Exit(kFatalStatus);
}

struct ContextJob {
  const AssetTable* assets;
  std::optional<std::expected<AppContext, std::string>> result;
};

// The context is built on a thread of its own with a large stack, as the
// table it reads may grow with the page.
std::expected<AppContext, std::string> build_context_on_thread(const AssetTable& assets) {
  ContextJob job{&assets, std::nullopt};
  pthread_attr_t attributes;
  pthread_t thread;
  const bool created = pthread_attr_init(&attributes) == 0 &&
                       pthread_attr_setstacksize(&attributes, kContextStack) == 0 &&
                       pthread_create(
                           &thread, &attributes,
                           [](void* data) -> void* {
                             auto* running = static_cast<ContextJob*>(data);
                             running->result.emplace(build_context(*running->assets));
                             return nullptr;
                           },
                           &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  // The thread fills the result before it ends; an empty one would mean it
  // died half-way, and nothing sensible can start from that.
  if (!job.result) fatal("context thread ended without a context");
  return std::move(*job.result);
}

// One window per session: a second launch asks the first to come to the
// front and ends there, before it opens any file of the data folder. True
// when this process is that second launch. Without a session bus every
// launch is the first (the back end's own lock on the data folder still
// keeps a second one out).
bool handed_to_first_instance(GApplication* application) {
  GError* error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_clear_error(&error);
    return false;
  }
  if (!g_application_get_is_remote(application)) return false;
  g_application_activate(application);
  if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  return true;
}

}  // namespace

int run_application(int argc, char** argv, const AssetTable& assets, const SetupHook& setup) {
  const StartOptions options = read_start_options(argc, argv);
  // Set by WebKitWebDriver, which then drives the window's view.
  const bool automation = options.automation;

  prefer_cpu_painting_without_gpu();
  bound_script_heap_growth();
  auto context = build_context_on_thread(assets);
  if (!context) fatal("création du contexte de l'application impossible : " + context.error());

  if (!gtk_init_check(&argc, &argv)) {
    const char* display = std::getenv("DISPLAY");
    start_failed(std::string("affichage inaccessible (DISPLAY=") + (display != nullptr ? display : "") + ")");
  }

  // A WebDriver session drives a window of its own, beside any other.
  const auto application = GObjectRef<GApplication>::adopt(
      g_application_new(kApplicationId, automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS));
  if (handed_to_first_instance(application.get())) return 0;

  auto events = std::make_shared<EventSink>();
  {
    MainWindow window(*context, options);
    const gulong raise_handler = g_signal_connect(
        application.get(), "activate",
        G_CALLBACK(+[](GApplication*, gpointer data) { static_cast<MainWindow*>(data)->present(); }), &window);
    events->attach(&window);
    // The back end opens its files while the web view starts its processes
    // and loads the page, rather than holding the main loop back.
    std::thread starting([&setup, &window, events, automation] {
      auto services = setup(events);
      post_to_main([&window, services = std::move(services), automation]() mutable {
        if (!services) back_end_failed(services.error(), automation);
        window.set_services(std::move(*services));
      });
    });

    gtk_main();

    starting.join();
    // The services, if they came after the window closed, are set before
    // they are taken back below.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    events->detach();
    g_signal_handler_disconnect(application.get(), raise_handler);
    // The back end finishes its running commands; their answers and any
    // last releases then run on the loop before the window goes.
    {
      ShellServices finished = window.take_services();
    }
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return 0;
}

}  // namespace tavo_app
