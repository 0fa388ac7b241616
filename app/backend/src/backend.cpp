#include "tavo_app_lib/backend.hpp"

#include <exception>
#include <iostream>

#include "catalog/thumbnails.hpp"
#include "setup.hpp"
#include "state.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/file.hpp"
#include "tavo_base/json_args.hpp"

namespace tavo_app_lib {

namespace {

// A body that throws is a fault of ours; the call is still answered, so the
// page never waits forever, and its flags were released by their guards.
Reply run_guarded(State& state, const Command& command, const Invocation& call) {
  try {
    return command.launch(state, call, command);
  } catch (const std::exception& e) {
    return {false, tavo_core::AppError::server(std::string("erreur interne : ") + e.what()).to_json()};
  } catch (...) {
    return {false, tavo_core::AppError::server("erreur interne").to_json()};
  }
}

}  // namespace

Backend::Backend(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The update check may be asleep until its next turn: it is woken and
// joined while the journal and the host it uses are still alive.
Backend::~Backend() { state_->update_check.stop(); }

std::expected<std::unique_ptr<Backend>, std::string> Backend::start(std::shared_ptr<Host> host) {
  const std::filesystem::path data_dir = host->data_dir();
  if (data_dir.empty()) return std::unexpected("dossier de données introuvable : HOME n'est pas défini");
  if (const auto error = prepare_data_dir(data_dir, std::cerr)) {
    return std::unexpected("création du dossier " + data_dir.string() + " impossible : " + error.message());
  }
  // Before anything is read: another instance's running apply must not be
  // closed as interrupted, nor its profile saves lost between two writers.
  auto instance = tavo_base::FolderLock::try_lock(data_dir);
  if (!instance) {
    if (instance.error().failure == tavo_base::FolderLock::Failure::Held) {
      return std::unexpected("Vardelle est déjà ouvert sur le dossier de données " + data_dir.string() +
                             " : fermez l'autre instance avant d'en lancer une autre");
    }
    return std::unexpected("verrou du dossier " + data_dir.string() + " impossible : " + instance.error().text);
  }
  auto journal = tavo_store::journal::Journal::open(data_dir / "settings.db");
  if (!journal) return std::unexpected(journal.error().display());
  // What the previous process was doing when it was killed: an apply it
  // never closed, files it never renamed into place.
  const auto now = static_cast<std::int64_t>(host->clock().unix_seconds());
  if (auto closed = journal->close_interrupted(now); !closed) return std::unexpected(closed.error().display());
  // Every folder this application writes into, sub-folders included: the
  // caches and thumbnails, the cached PDFs, the accounting and PDF exports.
  tavo_base::remove_atomic_write_temps_below(data_dir);
  if (const std::filesystem::path cache = host->cache_dir(); !cache.empty()) {
    tavo_base::remove_atomic_write_temps_below(cache);
  }
  if (const std::filesystem::path downloads = host->downloads_dir(); !downloads.empty()) {
    tavo_base::remove_atomic_write_temps_below(downloads / kDownloadsSubfolder);
  }
  auto state = std::make_unique<State>(std::move(*instance), std::move(host), std::move(*journal));
  state->update_check.start(state->host, state->journal, updates::Settings::for_this_build());
  return std::unique_ptr<Backend>(new Backend(std::move(state)));
}

bool Backend::dispatch(Invocation call, Responder respond) {
  const Command* command = state_->commands.find(call.name);
  if (command == nullptr) return false;
  if (command->runs == Runs::MainThread) {
    respond(run_guarded(*state_, *command, call));
    return true;
  }
  state_->pool.spawn([state = state_.get(), command, call = std::move(call), respond = std::move(respond)] {
    respond(run_guarded(*state, *command, call));
  });
  return true;
}

void Backend::handle(Invocation call, Responder respond) {
  std::string name = call.name;
  // dispatch() only consumes the responder when it takes the call.
  auto shared = std::make_shared<Responder>(std::move(respond));
  if (!dispatch(std::move(call), [shared](Reply reply) { (*shared)(std::move(reply)); })) {
    (*shared)(Reply{false, not_found_text(name)});
  }
}

std::string Backend::not_found_text(std::string_view name) {
  return tavo_base::json::protocol_error_json("Command " + std::string(name) + " not found");
}

void Backend::thumbnail(std::string path, ThumbnailResponder respond) {
  // The scheme handler runs on the main thread: everything, parsing
  // included, happens on a worker.
  state_->pool.spawn([state = state_.get(), path = std::move(path), respond = std::move(respond)] {
    respond(catalog::thumbnail_response(state->current, path));
  });
}

void Backend::wait_idle() { state_->pool.wait_idle(); }

}  // namespace tavo_app_lib
