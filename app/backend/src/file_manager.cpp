#include "file_manager.hpp"

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "tavo_base/process.hpp"

namespace tavo_app_lib {

namespace fs = std::filesystem;

namespace {

// The bus's own default: a file manager started on demand may take seconds
// to come up and still show the file.
constexpr std::chrono::milliseconds kShowItemsTimeout{25'000};

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHandle = std::unique_ptr<GError, ErrorDeleter>;

struct ObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};

struct VariantDeleter {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};

struct TextDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

enum class ShowOutcome { Shown, Failed, Unknown };

// Asks the file manager to select the file. The URI travels as a D-Bus
// string, never as text to be parsed, so any byte of the path arrives as is.
ShowOutcome show_items(const fs::path& path) {
  GError* raw_error = nullptr;
  std::unique_ptr<GDBusConnection, ObjectDeleter> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  ErrorHandle error(raw_error);
  if (!bus) return ShowOutcome::Failed;

  raw_error = nullptr;
  std::unique_ptr<gchar, TextDeleter> uri(g_filename_to_uri(fs::absolute(path).c_str(), nullptr, &raw_error));
  error.reset(raw_error);
  if (!uri) return ShowOutcome::Failed;

  const gchar* uris[] = {uri.get(), nullptr};
  raw_error = nullptr;
  std::unique_ptr<GVariant, VariantDeleter> reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
      static_cast<gint>(kShowItemsTimeout.count()), nullptr, &raw_error));
  error.reset(raw_error);
  if (reply) return ShowOutcome::Shown;
  // A file manager that took the call and has not answered yet may still
  // show the file: opening the folder as well would give two windows.
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return ShowOutcome::Unknown;
  return ShowOutcome::Failed;
}

void reveal_now(const fs::path& path) {
  if (show_items(path) != ShowOutcome::Failed) return;
  (void)tavo_base::spawn_detached({"xdg-open", path.parent_path().string()});
}

}  // namespace

void reveal_in_file_manager(const fs::path& path) {
  // The command that wrote the file answers without waiting for the file
  // manager, which may take seconds to start.
  try {
    std::thread([path] { reveal_now(path); }).detach();
  } catch (const std::system_error&) {
    // Without a thread the file is simply not shown; it was written all the same.
  }
}

}  // namespace tavo_app_lib
