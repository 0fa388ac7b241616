/*
 * Builds the steps of a connection check and describes the report as JSON. Each step is timed from
 * a start point its caller took beforehand, and errors become display text inside the step instead
 * of ending the check. When a check stops early, the steps not run are still listed as skipped.
 */
#include "tavo_connector/connection_report.hpp"

#include "tavo_base/json.hpp"

namespace tavo_connector {

namespace json = tavo_base::json;

std::uint64_t elapsed_ms(StepClock::time_point started) {
  const auto elapsed = StepClock::now() - started;
  // A negative difference cast to unsigned would become a huge number, so it counts as 0. The cast
  // below cuts off fractions: 1.9 ms gives 1.
  if (elapsed.count() <= 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

Step Step::done(std::string_view id, std::string_view label, const tavo_core::AppError* error,
                StepStatus status_on_error, StepClock::time_point started) {
  // Starts as a success without detail; a null error leaves it so. The time is taken here, so call
  // this right after the work.
  Step step{std::string(id), std::string(label), StepStatus::Ok, std::nullopt, elapsed_ms(started)};
  if (error) {
    step.status = status_on_error;
    step.detail = error->display();
  }
  return step;
}

ConnectionReport ConnectionReport::stop(std::vector<Step> steps, std::span<const std::string_view> remaining) {
  for (std::string_view id : remaining) {
    // Only ids are known for steps that never ran, so the id doubles as the label.
    steps.push_back(Step{std::string(id), std::string(id), StepStatus::Skipped, std::nullopt, 0});
  }
  return ConnectionReport{std::move(steps)};
}

Step module_step(const std::expected<ShopMeta, tavo_core::AppError>& outcome, StepClock::time_point started) {
  Step step{"module", "Module tavoro", StepStatus::Ok, std::nullopt, elapsed_ms(started)};
  if (!outcome) {
    // No report from the module is only a warning, while a module that answers but is incompatible
    // fails the step.
    step.status = StepStatus::Warning;
    step.detail = outcome.error().display();
  } else if (auto compatible = outcome->compatibility(); !compatible) {
    step.status = StepStatus::Failed;
    step.detail = compatible.error().display();
  } else {
    // With module version 1.2.0, shop version 8.1.0 and 42 products, the text after the module
    // name reads "1.2.0 · PrestaShop 8.1.0 · 42 produits".
    step.detail = std::string(kModuleName) + " " + outcome->module_version + " \u00b7 PrestaShop " +
                  outcome->ps_version + " \u00b7 " + std::to_string(outcome->product_count()) + " produits";
  }
  return step;
}

const json::Kind& tavo_json_kind(const StepStatus*) {
  static const json::UnitEnum<StepStatus> kind{json::TypeName{"StepStatus"}, {"ok", "warning", "failed", "skipped"}};
  return kind;
}

const json::Kind& tavo_json_kind(const Step*) {
  // Here duration_ms keeps its underscore, unlike the camel-case keys of the module's records.
  static const json::Record<Step> kind{"Step",
                                       json::field("id", &Step::id),
                                       json::field("label", &Step::label),
                                       json::field("status", &Step::status),
                                       json::field("detail", &Step::detail),
                                       json::field("duration_ms", &Step::duration_ms)};
  return kind;
}

const json::Kind& tavo_json_kind(const ConnectionReport*) {
  static const json::Record<ConnectionReport> kind{"ConnectionReport", json::field("steps", &ConnectionReport::steps)};
  return kind;
}

}  // namespace tavo_connector
