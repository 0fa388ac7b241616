#pragma once
// The one error type of the back end. Each kind carries its own data; the
// French display text is what a user reads, the JSON form is what a failed
// command returns to the page.
//
// It belongs to the planning core's namespace, where the rest of the system
// names it, but lives in this lowest library because every layer below the
// core (connectors, caches, journal) fails with it too.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

namespace tavo_core {

class AppError {
 public:
  enum class Kind { Network, Auth, Conflict, Validation, ModuleOutdated, Server };

  struct ModuleVersions {
    std::string required;
    std::string installed;
  };

  static AppError network(std::string text) { return {Kind::Network, std::move(text)}; }
  static AppError auth(std::string text) { return {Kind::Auth, std::move(text)}; }
  static AppError conflict(std::uint64_t lines) { return {Kind::Conflict, lines}; }
  static AppError validation(std::string text) { return {Kind::Validation, std::move(text)}; }
  static AppError module_outdated(std::string required, std::string installed) {
    return {Kind::ModuleOutdated, ModuleVersions{std::move(required), std::move(installed)}};
  }
  static AppError server(std::string text) { return {Kind::Server, std::move(text)}; }

  Kind kind() const { return kind_; }
  // "Network", "Auth", … as the JSON form names the kind.
  std::string_view kind_name() const;

  // The text of Network, Auth, Validation and Server; empty for the others.
  const std::string& text() const;
  // Conflict's line count; 0 for the others.
  std::uint64_t conflict_lines() const;
  // ModuleOutdated's versions; empty texts for the others.
  const ModuleVersions& module_versions() const;

  // "Boutique injoignable : {}", "Données invalides : {}", …
  std::string display() const;
  // Kind and data in structural notation, for logs and test failures only.
  std::string debug() const;
  // Compact JSON object {"kind":…,"detail":…}.
  std::string to_json() const;

  bool operator==(const AppError&) const = default;

 private:
  using Data = std::variant<std::string, std::uint64_t, ModuleVersions>;
  AppError(Kind kind, Data data) : kind_(kind), data_(std::move(data)) {}
  friend bool operator==(const ModuleVersions& a, const ModuleVersions& b) {
    return a.required == b.required && a.installed == b.installed;
  }

  Kind kind_;
  Data data_;
};

// Test frameworks print errors through this (the debug form).
void PrintTo(const AppError& error, std::ostream* out);

}  // namespace tavo_core
