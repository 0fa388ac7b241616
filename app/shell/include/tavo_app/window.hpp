#pragma once
// The window "main": a GTK window holding one web view that shows the
// embedded page, answers its commands, and delivers back-end events to it.
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tavo_app/context.hpp"
#include "tavo_app/events.hpp"
#include "tavo_app/start_options.hpp"
#include "tavo_app_lib/backend.hpp"

namespace tavo_app {

// Where the page's application commands and thumbnail requests go. Each
// answers its responder exactly once, from any thread.
struct ShellServices {
  std::function<void(tavo_app_lib::Invocation, tavo_app_lib::Responder)> commands;
  std::function<void(std::string, tavo_app_lib::ThumbnailResponder)> thumbnails;
  // Whatever the two functions rely on; released after the main loop ends.
  std::shared_ptr<void> keep_alive;
};

struct WindowState;

class MainWindow {
 public:
  // Creates the web context with both schemes, the window and its view, shows
  // the window and starts loading the page at the start address. Under
  // `start.automation` the view is handed to a WebDriver session that asks
  // for one.
  MainWindow(const AppContext& context, const StartOptions& start);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Commands and thumbnail requests arriving before this wait for it; a
  // service left empty answers "not found".
  void set_services(ShellServices services);
  ShellServices take_services();

  // Hands an event to every page callback subscribed to it.
  void deliver_event(const std::string& event, std::string_view payload_json);

  // Brings the window to the front (a second launch of the application).
  void present();

 private:
  std::unique_ptr<WindowState> state_;
};

// Carries events from any thread to the window, through the main loop; drops
// them once the window is gone.
class EventSink : public std::enable_shared_from_this<EventSink> {
 public:
  void emit(std::string event, std::string payload_json);
  void attach(MainWindow* window) { window_ = window; }  // main thread
  void detach() { window_ = nullptr; }                   // main thread

 private:
  MainWindow* window_ = nullptr;
};

}  // namespace tavo_app
