#pragma once
// The sales report of a period, computed in SQL over the sales cache.
// Revenues are floating point: the cached amounts are summed by SQLite as
// REAL, which is precise enough for a chart and a summary.

#include <cstdint>
#include <string>
#include <vector>

namespace tavo_base::json {
class Kind;
}

namespace tavo_store::sales {

// One group of a report list: a day, a payment method, a country, a carrier
// id, a state id or a customer id as `key`.
struct ReportLine {
  std::string key;
  std::string label;  // empty when the grouping has none
  std::uint64_t orders = 0;
  double revenue = 0.0;

  bool operator==(const ReportLine&) const = default;
};

struct SalesReport {
  std::uint64_t orders = 0;
  double revenue = 0.0;
  std::uint64_t customers = 0;
  std::vector<ReportLine> by_day;
  std::vector<ReportLine> by_payment;
  std::vector<ReportLine> by_country;
  std::vector<ReportLine> by_carrier;
  std::vector<ReportLine> by_state;  // every state of the period
  std::vector<ReportLine> top_customers;

  bool operator==(const SalesReport&) const = default;
};

const tavo_base::json::Kind& tavo_json_kind(const ReportLine*);
const tavo_base::json::Kind& tavo_json_kind(const SalesReport*);

}  // namespace tavo_store::sales
