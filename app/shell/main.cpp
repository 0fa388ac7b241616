// vardelle: the desktop application.

#include <memory>

#include "tavo_app/run.hpp"
#include "tavo_app/shell_host.hpp"
#include "tavo_app_lib/backend.hpp"

// The setup closure starts the back end with a host that emits into the window's event sink, and
// passes a start error on unchanged.
int main(int argc, char** argv) {
  return tavo_app::run_application(
      argc, argv, tavo_app::embedded_assets(),
      [](std::shared_ptr<tavo_app::EventSink> events) -> std::expected<tavo_app::ShellServices, std::string> {
        auto started = tavo_app_lib::Backend::start(std::make_shared<tavo_app::ShellHost>(std::move(events)));
        if (!started) return std::unexpected(started.error());
        std::shared_ptr<tavo_app_lib::Backend> backend = std::move(*started);
        tavo_app::ShellServices services;
        // Both closures hold a plain pointer to the back end, so they are valid only while
        // `keep_alive` below holds its shared reference; whoever takes the services apart must
        // release that last.
        services.commands = [backend = backend.get()](tavo_app_lib::Invocation call, tavo_app_lib::Responder respond) {
          backend->handle(std::move(call), std::move(respond));
        };
        services.thumbnails = [backend = backend.get()](std::string path, tavo_app_lib::ThumbnailResponder respond) {
          backend->thumbnail(std::move(path), std::move(respond));
        };
        services.keep_alive = backend;
        return services;
      });
}
