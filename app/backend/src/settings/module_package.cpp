// The companion module's archive the application carries: where it is found,
// what it says of itself, and its copy into the Downloads folder.

#include <sys/stat.h>

#include "files/downloads.hpp"
#include "settings/settings.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/file.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/sha256.hpp"
#include "tavo_base/unicode.hpp"

namespace tavo_app_lib::settings {

namespace fs = std::filesystem;
namespace json = tavo_base::json;

// Finds the module archive among the application's resources, describes it, and copies it out for
// the user. bundled resolves a resource name to a path, module_bundle reads the archive found
// there and adds the version from a separate text file, and module_zip_save uses that description
// to name the copy. The version is optional throughout, whereas a missing archive means there is
// no bundle at all.
const json::Kind& tavo_json_kind(const ModuleBundle*) {
  static const json::Record<ModuleBundle> kind{"ModuleBundle", json::field("version", &ModuleBundle::version),
                                               json::field("sha256", &ModuleBundle::sha256),
                                               json::field("bytes", &ModuleBundle::bytes)};
  return kind;
}

namespace {

constexpr std::string_view kArchiveName = "tavoro.zip";
constexpr std::string_view kVersionName = "tavoro.version";

}  // namespace

std::optional<fs::path> bundled(const Host& host, std::string_view name) {
  std::vector<fs::path> candidates;
  // An empty resource folder is skipped, as joining the name to it would look in the working
  // directory.
  if (const fs::path resources = host.resource_dir(); !resources.empty()) candidates.push_back(resources / name);
#ifdef TAVO_DEV_RESOURCE_DIR
  // A development build run from the source tree finds what the tree holds.
  candidates.push_back(fs::path(TAVO_DEV_RESOURCE_DIR) / name);
#endif
  // The order of the candidates is their priority: the first path that exists wins, and stat
  // follows symbolic links.
  for (const fs::path& candidate : candidates) {
    struct stat info{};
    if (::stat(candidate.c_str(), &info) == 0) return candidate;
  }
  return std::nullopt;
}

std::optional<std::pair<fs::path, ModuleBundle>> module_bundle(const Host& host) {
  const auto archive = bundled(host, kArchiveName);
  if (!archive) return std::nullopt;
  auto bytes = tavo_base::read_file(*archive);
  if (!bytes) return std::nullopt;
  ModuleBundle bundle;
  // The version file is looked up on its own. If it is missing, unreadable or not valid UTF-8, the
  // version stays empty and the archive is still described.
  if (const auto version_file = bundled(host, kVersionName)) {
    if (auto text = tavo_base::read_file(*version_file); text && tavo_base::unicode::is_valid_utf8(*text)) {
      bundle.version = std::string(tavo_base::unicode::trim(*text));
    }
  }
  bundle.sha256 = tavo_base::sha256_hex(*bytes);
  bundle.bytes = bytes->size();
  return std::pair{*archive, std::move(bundle)};
}

std::expected<std::string, AppError> module_zip_save(Host& host) {
  const auto bundle = module_bundle(host);
  if (!bundle) return std::unexpected(err("zip du module absent de l'app (module/build-zip.sh)"));
  const auto folder = downloads(host);
  if (!folder) return std::unexpected(folder.error());
  // The version is outside text that names a file.
  const std::string version = import::safe_file_name(bundle->second.version);
  // A version 1.4.0 that safe_file_name leaves unchanged gives tavoro-1.4.0.zip; an empty one
  // gives tavoro-module.zip.
  const fs::path target = *folder / ("tavoro-" + (version.empty() ? std::string("module") : version) + ".zip");
  if (auto copied = tavo_base::copy_file_atomic(bundle->first, target); !copied) {
    return std::unexpected(err(copied.error()));
  }
  // Reached only after a successful copy, so the file manager is never pointed at a file that was
  // not written.
  reveal(host, target);
  return target.string();
}

}  // namespace tavo_app_lib::settings
