#pragma once
// The sales report of a period (from the sales cache) and the stock report
// (from the catalog cache). Neither contacts the shop.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_connector/order_records.hpp"
#include "tavo_store/catalog_records.hpp"
#include "tavo_store/sales_report.hpp"

namespace tavo_app_lib::reports {

struct SalesReportView {
  tavo_store::sales::SalesReport report;  // its keys at the top level
  std::vector<tavo_connector::OrderState> states;
  std::vector<tavo_connector::NamedRef> carriers;
  std::optional<std::int64_t> cached_at;
};
const tavo_base::json::Kind& tavo_json_kind(const SalesReportView*);

// Only orders in a paid state that is not closed count.
std::vector<std::uint64_t> counted_state_ids(const std::vector<tavo_connector::OrderState>& states);

std::expected<SalesReportView, tavo_core::AppError> report_sales(const catalog::Current& current,
                                                                 const std::string& from, const std::string& to);
std::expected<tavo_store::StockReport, tavo_core::AppError> report_stock(const catalog::Current& current);

}  // namespace tavo_app_lib::reports
