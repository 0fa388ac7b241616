#pragma once
// The outcome of a connection test: the steps it went through, in order,
// each with a status, a French label, an optional explanation and its
// duration. Written for the page ({"steps":[{"id","label","status","detail",
// "duration_ms"}]}, detail null when absent), never read back.

#include <chrono>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_base/app_error.hpp"
#include "tavo_connector/meta.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_connector {

enum class StepStatus { Ok, Warning, Failed, Skipped };  // "ok", "warning", "failed", "skipped"

// Steps are timed on the monotonic clock.
using StepClock = std::chrono::steady_clock;

struct Step {
  std::string id;     // machine name: "auth", "module", …
  std::string label;  // shown to the user
  StepStatus status = StepStatus::Ok;
  std::optional<std::string> detail;
  std::uint64_t duration_ms = 0;  // 0 for steps not timed

  // A finished timed step: "ok" without detail when there is no error,
  // otherwise `status_on_error` with the error's display text.
  static Step done(std::string_view id, std::string_view label, const tavo_core::AppError* error,
                   StepStatus status_on_error, StepClock::time_point started);

  bool operator==(const Step&) const = default;
};

struct ConnectionReport {
  std::vector<Step> steps;

  // Ends a test early: the steps run so far, then one "skipped" step per
  // id that will not run (labelled with the bare id, 0 ms, no detail).
  static ConnectionReport stop(std::vector<Step> steps, std::span<const std::string_view> remaining);
  static ConnectionReport stop(std::vector<Step> steps, std::initializer_list<std::string_view> remaining) {
    return stop(std::move(steps), std::span<const std::string_view>(remaining.begin(), remaining.size()));
  }
};

// The "module" step from the module metadata request: an error only warns
// (a shop may run without the module), an API version other than 1 fails,
// otherwise "tavoro {} · PrestaShop {} · {} produits".
Step module_step(const std::expected<ShopMeta, tavo_core::AppError>& outcome, StepClock::time_point started);

// Whole milliseconds since `started`, rounded down; 0 if it lies ahead.
std::uint64_t elapsed_ms(StepClock::time_point started);

const tavo_base::json::Kind& tavo_json_kind(const StepStatus*);
const tavo_base::json::Kind& tavo_json_kind(const Step*);
const tavo_base::json::Kind& tavo_json_kind(const ConnectionReport*);

}  // namespace tavo_connector
