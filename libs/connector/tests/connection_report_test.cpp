/*
 * Checks how the steps of a connection test are built, timed, cut short and written as JSON.
 * Step::done turns an optional error and a start time into a finished step, and module_step does
 * the same from the outcome of a metadata request. ConnectionReport::stop takes the steps already
 * run and adds the remaining ones as skipped. Start times are set in the past, so durations can be
 * checked without sleeping.
 */
#include "tavo_connector/connection_report.hpp"

#include <gtest/gtest.h>

#include "tavo_base/json.hpp"

namespace tavo_connector {
namespace {

namespace json = tavo_base::json;
using tavo_core::AppError;
using namespace std::chrono_literals;

// The status passed in applies only when there is an error: with a null error pointer the step is
// Ok, even though Failed was given.
TEST(Step, DoneWithoutErrorIsOkWhateverTheErrorStatus) {
  const auto started = StepClock::now() - 1500ms;
  const Step step = Step::done("auth", "Clé Webservice", nullptr, StepStatus::Failed, started);
  EXPECT_EQ(step.id, "auth");
  EXPECT_EQ(step.label, "Clé Webservice");
  EXPECT_EQ(step.status, StepStatus::Ok);
  EXPECT_FALSE(step.detail);
  EXPECT_GE(step.duration_ms, 1500u);
  // The wide upper bound leaves room for a slow machine but still catches a wrong unit: 1500 ms
  // counted in microseconds would give 1500000.
  EXPECT_LT(step.duration_ms, 60000u);
}

// The detail is the display text of the error, with a French prefix for its kind, not the bare
// message.
TEST(Step, DoneWithErrorShowsItsDisplayText) {
  const AppError error = AppError::auth("clé Webservice invalide ou inactive");
  const Step step = Step::done("auth", "Clé", &error, StepStatus::Failed, StepClock::now());
  EXPECT_EQ(step.status, StepStatus::Failed);
  EXPECT_EQ(step.detail, "Accès refusé : clé Webservice invalide ou inactive");

  // An empty message still gives a detail: the prefix with its colon and final space.
  const AppError empty = AppError::validation("");
  EXPECT_EQ(Step::done("x", "X", &empty, StepStatus::Warning, StepClock::now()).detail, "Données invalides : ");
}

// A start one hour ahead gives a negative span, which would become a huge number in an unsigned
// result if it were not held at zero.
TEST(Step, StartInTheFutureCountsAsZero) { EXPECT_EQ(elapsed_ms(StepClock::now() + 1h), 0u); }

// Two steps have run and three ids remain, so the report holds five. The steps already run keep
// their place, status and duration.
TEST(ConnectionReport, StopSkipsTheRemainingStepsInOrder) {
  std::vector<Step> run{Step{"url", "Adresse", StepStatus::Ok, std::nullopt, 12},
                        Step{"auth", "Clé", StepStatus::Failed, "Accès refusé : non", 30}};
  const ConnectionReport report = ConnectionReport::stop(std::move(run), {"version", "permissions", "module"});
  ASSERT_EQ(report.steps.size(), 5u);
  for (std::size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(report.steps[i].status, StepStatus::Skipped);
    // Only ids are passed for the steps not run, so the id serves as the label too.
    EXPECT_EQ(report.steps[i].label, report.steps[i].id);
    EXPECT_EQ(report.steps[i].duration_ms, 0u);
    EXPECT_FALSE(report.steps[i].detail);
  }
  // A step without detail is written with "detail":null; the key is not dropped.
  EXPECT_EQ(json::write(report),
            R"({"steps":[{"id":"url","label":"Adresse","status":"ok","detail":null,"duration_ms":12},)"
            R"({"id":"auth","label":"Clé","status":"failed","detail":"Accès refusé : non","duration_ms":30},)"
            R"({"id":"version","label":"version","status":"skipped","detail":null,"duration_ms":0},)"
            R"({"id":"permissions","label":"permissions","status":"skipped","detail":null,"duration_ms":0},)"
            R"({"id":"module","label":"module","status":"skipped","detail":null,"duration_ms":0}]})");
}

// Sets only the versions; the counts stay as ShopMeta leaves them, which the case without a
// product count relies on.
ShopMeta meta_of(std::string module_version, std::uint32_t api_version, std::string ps_version) {
  ShopMeta meta;
  meta.module_version = std::move(module_version);
  meta.api_version = api_version;
  meta.ps_version = std::move(ps_version);
  return meta;
}

// A shop that answers gives Ok, or Failed when the API version is not 1. An error instead of an
// answer gives only a Warning, whether the module is missing or the key is refused.
TEST(ModuleStep, FromTheMetadataProbe) {
  ShopMeta meta = meta_of("0.21.0", 1, "8.1.2");
  meta.counts["product"] = 1;
  // The order count must not show: the detail speaks of 1 product, not 9 or 10.
  meta.counts["order"] = 9;
  const struct {
    const char* name;
    std::expected<ShopMeta, AppError> outcome;
    StepStatus status;
    const char* detail;
  } cases[] = {
      {"compatible", meta, StepStatus::Ok, "tavoro 0.21.0 · PrestaShop 8.1.2 · 1 produits"},
      {"no product count", meta_of("0.20.0", 1, "1.7.8.11"), StepStatus::Ok,
       "tavoro 0.20.0 · PrestaShop 1.7.8.11 · 0 produits"},
      {"other api", meta_of("0.30.0", 2, "8.1.2"), StepStatus::Failed,
       "Module api v1 requis (installé : 0.30.0 (api v2))"},
      {"module missing", std::unexpected(module_missing()), StepStatus::Warning,
       "Module tavoro requis (installé : aucun)"},
      {"refused key", std::unexpected(AppError::auth("permission GET sur tavo_meta manquante pour cette clé")),
       StepStatus::Warning, "Accès refusé : permission GET sur tavo_meta manquante pour cette clé"},
  };
  for (const auto& c : cases) {
    const Step step = module_step(c.outcome, StepClock::now() - 20ms);
    EXPECT_EQ(step.id, "module") << c.name;
    EXPECT_EQ(step.label, "Module tavoro") << c.name;
    EXPECT_EQ(step.status, c.status) << c.name;
    EXPECT_EQ(step.detail, c.detail) << c.name;
    EXPECT_GE(step.duration_ms, 20u) << c.name;
  }
}

}  // namespace
}  // namespace tavo_connector
