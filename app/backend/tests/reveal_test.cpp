// Files written for the user are shown in the file manager without the
// command waiting for it: on a private session bus, a stand-in file manager
// that holds its answer, and an xdg-open stand-in that records its arguments.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tavo_app_lib/backend.hpp"
#include "tavo_app_lib/desktop_host.hpp"
#include "tavo_base/file.hpp"
#include "test_host.hpp"

namespace tavo_app_lib {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A session bus of the test's own, so that no real file manager answers.
class PrivateSessionBus {
 public:
  // Starting the bus also points DBUS_SESSION_BUS_ADDRESS at it. This has to happen before
  // anything asks GIO for the session bus, because GIO shares one connection within the process.
  PrivateSessionBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) { g_test_dbus_up(bus_); }
  ~PrivateSessionBus() {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  // A copy would stop and release the same bus twice.
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

 private:
  GTestDBus* bus_;
};

// Prepends a folder to PATH for the life of the object.
class PathPrefix {
 public:
  explicit PathPrefix(const fs::path& folder) {
    const char* path = std::getenv("PATH");
    // The value is copied, because the pointer from getenv may no longer hold once setenv has
    // changed the variable.
    if (path != nullptr) saved_ = path;
    setenv("PATH", (folder.string() + ":" + saved_.value_or("/usr/bin:/bin")).c_str(), 1);
  }
  ~PathPrefix() {
    // An unset PATH and an empty one are different states, so each is put back as it was.
    if (saved_) {
      setenv("PATH", saved_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }
  PathPrefix(const PathPrefix&) = delete;
  PathPrefix& operator=(const PathPrefix&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The argument types declared here, an array of strings and a string, must agree with the format
// that on_call unpacks.
constexpr const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startupId' direction='in'/></method>"
    "</interface></node>";

// org.freedesktop.FileManager1 on the session bus. It records the URIs of
// each ShowItems call and answers only when release() is called.
class HeldFileManager {
 public:
  // Returns once the thread has reported whether it owns the bus name. By then context_ and loop_
  // are set, which the destructor relies on, and a caller can already find the service.
  HeldFileManager() {
    std::promise<bool> ready;
    auto registered = ready.get_future();
    thread_ = std::thread([this, &ready] { serve(ready); });
    if (!registered.get()) ADD_FAILURE() << "the stand-in file manager could not take its bus name";
  }
  ~HeldFileManager() {
    // Calls still held are answered first, so that no caller is left waiting for a service that is
    // going away.
    release();
    // The quit is queued on the thread's own context. It is therefore not lost if the thread has
    // reported ready but has not yet entered its loop.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // The thread uses the members of this object, so it has to end before they are destroyed.
    thread_.join();
  }
  HeldFileManager(const HeldFileManager&) = delete;
  HeldFileManager& operator=(const HeldFileManager&) = delete;

  // The URIs of the first call, once it has come (none after `timeout`).
  std::optional<std::vector<std::string>> wait_for_call(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate covers a call that arrived before the wait began, as well as spurious
    // wake-ups.
    if (!called_.wait_for(lock, timeout, [&] { return !uris_.empty(); })) return std::nullopt;
    return uris_.front();
  }

  bool holding() {
    std::lock_guard lock(mutex_);
    return !held_.empty();
  }

  void release() {
    // The list is emptied under the lock and answered outside it. Each invocation is thus answered
    // once, although the destructor calls release() again, and the lock is not held during the
    // D-Bus call.
    std::vector<GDBusMethodInvocation*> held;
    {
      std::lock_guard lock(mutex_);
      held.swap(held_);
    }
    // Returning a value also gives up the invocation, which must not be touched afterwards. A null
    // value is the empty reply that fits a method without output arguments.
    for (GDBusMethodInvocation* invocation : held) g_dbus_method_invocation_return_value(invocation, nullptr);
  }

 private:
  // Runs on the serving thread. It returns without answering, which leaves the caller's request
  // pending until release().
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                      GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<HeldFileManager*>(data);
    GVariantIter* iter = nullptr;
    const gchar* startup = nullptr;
    // The & form borrows the string from the parameters, so it is not freed; the iterator is owned
    // and is freed below. The startup id is read just to match the signature.
    g_variant_get(parameters, "(as&s)", &iter, &startup);
    std::vector<std::string> uris;
    const gchar* uri = nullptr;
    while (g_variant_iter_next(iter, "&s", &uri)) uris.emplace_back(uri);
    g_variant_iter_free(iter);
    {
      // Both lists change under one lock, so a test that has seen the URIs also sees the held
      // call.
      std::lock_guard lock(self->mutex_);
      self->uris_.push_back(std::move(uris));
      self->held_.push_back(invocation);
    }
    self->called_.notify_all();
  }

  // Body of the thread: it sets up the context, registers the object, takes the name, reports the
  // outcome, then runs the loop until the destructor quits it. The rest undoes those steps. A
  // failure leads to an answer other than 1, and the loop is then skipped.
  void serve(std::promise<bool>& ready) {
    context_ = g_main_context_new();
    // GDBus delivers method calls to the context that is the thread's default at registration, so
    // this has to come before the object is registered.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&HeldFileManager::on_call, nullptr, nullptr, {}};
    // The object is in place before the name is requested, so whoever finds the name also finds
    // something that answers.
    const guint object = bus == nullptr
                             ? 0
                             : g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                                                 node->interfaces[0], &vtable, this, nullptr, nullptr);
    // DO_NOT_QUEUE (4); the answer 1 means the name is ours.
    GVariant* owned = object == 0 ? nullptr
                                  : g_dbus_connection_call_sync(
                                        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    // Stays 0 when there was no bus, no object or no reply, which counts as a failure just like a
    // name owned by someone else.
    guint32 answer = 0;
    if (owned != nullptr) {
      g_variant_get(owned, "(u)", &answer);
      g_variant_unref(owned);
    }
    // Has to come before the loop runs, because the constructor is blocked on this value and the
    // loop ends only through the destructor.
    ready.set_value(answer == 1);
    if (answer == 1) g_main_loop_run(loop_);
    if (object != 0) g_dbus_connection_unregister_object(bus, object);
    if (answer == 1) {
      // The connection is shared within the process and may outlive this object. Giving the name
      // back explicitly is what makes the second half of the test run without a file manager.
      GVariant* dropped =
          g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "ReleaseName", g_variant_new("(s)", "org.freedesktop.FileManager1"), nullptr,
                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (dropped != nullptr) g_variant_unref(dropped);
    }
    g_dbus_node_info_unref(node);
    if (bus != nullptr) g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable called_;
  // One entry for each call, in order of arrival.
  std::vector<std::vector<std::string>> uris_;
  // Invocations not answered yet; release() empties the list.
  std::vector<GDBusMethodInvocation*> held_;
};

// A desktop host that keeps secrets in memory and drops emitted events. Showing files is left to
// DesktopHost, which is what the test exercises.
class RevealHost final : public DesktopHost {
 public:
  explicit RevealHost(DesktopFolders folders)
      : DesktopHost(std::make_unique<profiles::MemorySecretStore>(), std::move(folders)) {}
  void emit(std::string_view, std::string) override {}
};

// A file that does not exist yet reads as empty, which the polling loop below depends on.
std::string read_text(const fs::path& path) { return tavo_base::read_file(path).value_or(""); }

TEST(RevealTest, FileCommandsAnswerBeforeTheFileManagerAndOpenTheFolderOnlyWithoutIt) {
  // Declared first so that it is destroyed last: the backend, the host and the PATH change all end
  // while the bus is still up.
  PrivateSessionBus session_bus;
  testing::TempDir dir;
  // The xdg-open stand-in appends its arguments, one a line.
  const fs::path bin = dir.path() / "bin";
  const fs::path opened_log = dir.path() / "xdg-open.log";
  fs::create_directories(bin);
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before anything runs it.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened_log.string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  PathPrefix stand_ins(bin);

  DesktopFolders folders;
  folders.data = dir.path() / "data";
  // A quote and accents in the folder: the file manager must get the path as it is.
  folders.downloads = dir.path() / "Téléchargements d'Anne \"x\"";
  auto host = std::make_shared<RevealHost>(folders);
  auto backend = Backend::start(host);
  ASSERT_TRUE(backend) << backend.error();
  const fs::path folder = folders.downloads / "Vardelle";

  // Sends one export command and returns a future for its reply. The promise is shared with the
  // callback because the reply may come after this function has returned.
  auto save = [&](const std::string& name) {
    auto answer = std::make_shared<std::promise<Reply>>();
    auto future = answer->get_future();
    (*backend)->handle(Invocation{"save_export", nlohmann::json{{"name", name}, {"content", "a;b"}}.dump()},
                       [answer](Reply reply) { answer->set_value(std::move(reply)); });
    return future;
  };

  {
    SCOPED_TRACE("a file manager that takes its time");
    HeldFileManager file_manager;
    auto answered = save("clients.csv");
    // The file manager holds its answer until the command has answered.
    ASSERT_EQ(answered.wait_for(20s), std::future_status::ready) << "the command waited for the file manager";
    const Reply reply = answered.get();
    ASSERT_TRUE(reply.ok) << reply.json;
    // The reply is a JSON string, so the expected path goes through dump() too: the quotes in the
    // folder's name have to be escaped.
    EXPECT_EQ(reply.json, nlohmann::json((folder / "clients.csv").string()).dump());
    const auto uris = file_manager.wait_for_call(20s);
    ASSERT_TRUE(uris);
    ASSERT_EQ(uris->size(), 1u);
    // The URI is decoded and compared as a path. Spaces, quotes and accents are escaped in a URI,
    // and the test should not depend on the exact form of the escapes.
    gchar* back = g_filename_from_uri(uris->front().c_str(), nullptr, nullptr);
    EXPECT_EQ(std::string(back != nullptr ? back : ""), (folder / "clients.csv").string());
    g_free(back);
    // The request is still unanswered although the command has already replied, which proves that
    // the command did not wait.
    EXPECT_TRUE(file_manager.holding());
    file_manager.release();
  }
  {
    SCOPED_TRACE("no file manager on the bus");
    auto answered = save("commandes.csv");
    ASSERT_EQ(answered.wait_for(20s), std::future_status::ready);
    ASSERT_TRUE(answered.get().ok);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The reply does not wait for xdg-open either, so the log may appear later. The loop polls for
    // at most 20 seconds and leaves the verdict to the comparison below.
    while (read_text(opened_log).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    // Only this second file opened the folder: the first was shown by the
    // file manager alone.
    EXPECT_EQ(read_text(opened_log), folder.string() + "\n");
  }
}

}  // namespace
}  // namespace tavo_app_lib
