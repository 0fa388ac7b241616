/*
 * Turns one error value into the forms other code reads: the kind's bare name, a French sentence
 * for people, a structural debug string and a JSON object. The payload sits in the variant data_,
 * and kind_ says which form to build. The accessors fall back to an empty value when data_ holds
 * another alternative, so the formatters go by kind_ alone and never throw over a mismatch of the
 * two.
 */
#include "tavo_base/app_error.hpp"

#include <nlohmann/json.hpp>
#include <ostream>

namespace tavo_core {

namespace {
// The accessors return references to these when data_ holds another type, so both must outlive
// every call.
const std::string kEmpty;
const AppError::ModuleVersions kNoVersions;

// Debug strings quote their texts the way the structural notation does.
std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }
}  // namespace

std::string_view AppError::kind_name() const {
  switch (kind_) {
    case Kind::Network: return "Network";
    case Kind::Auth: return "Auth";
    case Kind::Conflict: return "Conflict";
    case Kind::Validation: return "Validation";
    case Kind::ModuleOutdated: return "ModuleOutdated";
    case Kind::Server: return "Server";
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // when a new kind is not handled above.
  return "Server";
}

const std::string& AppError::text() const {
  const auto* text = std::get_if<std::string>(&data_);
  return text ? *text : kEmpty;
}

std::uint64_t AppError::conflict_lines() const {
  const auto* lines = std::get_if<std::uint64_t>(&data_);
  return lines ? *lines : 0;
}

const AppError::ModuleVersions& AppError::module_versions() const {
  const auto* versions = std::get_if<ModuleVersions>(&data_);
  return versions ? *versions : kNoVersions;
}

std::string AppError::display() const {
  switch (kind_) {
    case Kind::Network: return "Boutique injoignable : " + text();
    case Kind::Auth: return "Accès refusé : " + text();
    case Kind::Conflict: return std::to_string(conflict_lines()) + " lignes modifiées entre-temps";
    case Kind::Validation: return "Données invalides : " + text();
    case Kind::ModuleOutdated:
      return "Module " + module_versions().required + " requis (installé : " + module_versions().installed + ")";
    case Kind::Server: return "Erreur de la boutique : " + text();
  }
  return text();
}

// Conflict with 3 lines gives Conflict(3), and Auth with the text no gives Auth("no").
std::string AppError::debug() const {
  std::string out(kind_name());
  switch (kind_) {
    case Kind::Conflict: return out + "(" + std::to_string(conflict_lines()) + ")";
    case Kind::ModuleOutdated:
      return out + " { required: " + quoted(module_versions().required) +
             ", installed: " + quoted(module_versions().installed) + " }";
    default: return out + "(" + quoted(text()) + ")";
  }
}

// An ordered_json keeps insertion order, so "kind" comes before "detail"; the plain json type
// would sort the keys. The type of "detail" depends on the kind: a number for Conflict, an object
// for ModuleOutdated, a string for the rest.
std::string AppError::to_json() const {
  nlohmann::ordered_json out;
  out["kind"] = kind_name();
  switch (kind_) {
    case Kind::Conflict: out["detail"] = conflict_lines(); break;
    case Kind::ModuleOutdated:
      out["detail"] = {{"required", module_versions().required}, {"installed", module_versions().installed}};
      break;
    default: out["detail"] = text(); break;
  }
  return out.dump();
}

// The hook GoogleTest finds by argument-dependent lookup, so it has to stay in AppError's
// namespace.
void PrintTo(const AppError& error, std::ostream* out) { *out << error.debug(); }

}  // namespace tavo_core
