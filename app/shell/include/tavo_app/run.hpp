#pragma once
// The process around the window: the application context, GTK, the window
// "main", the setup hook and the main loop.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "tavo_app/assets.hpp"
#include "tavo_app/window.hpp"

namespace tavo_app {

// Runs on a thread of its own while the window shows and the page loads;
// the page's commands wait for its services. Its error ends the process.
using SetupHook = std::function<std::expected<ShellServices, std::string>(std::shared_ptr<EventSink> events)>;

// Returns the process's exit status: 0 once the window has closed; start-up
// failures end the process with status 101 and a line on standard error.
int run_application(int argc, char** argv, const AssetTable& assets, const SetupHook& setup);

}  // namespace tavo_app
