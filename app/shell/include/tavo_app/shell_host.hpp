#pragma once
// The back end's host in the window: the desktop's folders and file opener,
// and events that travel to the page.

#include <memory>

#include "tavo_app/window.hpp"
#include "tavo_app_lib/desktop_host.hpp"

namespace tavo_app {

class ShellHost final : public tavo_app_lib::DesktopHost {
 public:
  explicit ShellHost(std::shared_ptr<EventSink> events) : events_(std::move(events)) {}

  void emit(std::string_view event, std::string payload_json) override {
    events_->emit(std::string(event), std::move(payload_json));
  }

 private:
  std::shared_ptr<EventSink> events_;
};

}  // namespace tavo_app
