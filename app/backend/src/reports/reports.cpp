/*
 * Builds the two reports from the session's local stores. Both functions open the session first
 * and return its error if that fails, then run their reads in a callback given to the store's
 * with. The sales report also needs the sales cache to be ready; it loads the order states,
 * derives from them which orders count, and adds the carriers and the time of the last copy. The
 * stock report is a single read of the catalog store.
 */
#include "reports/reports.hpp"

#include "orders/orders.hpp"
#include "tavo_base/json.hpp"
#include "tavo_store/sales_store.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::reports {

namespace json = tavo_base::json;
using tavo_connector::NamedRef;
using tavo_connector::OrderState;
using tavo_core::AppError;

// Flatten puts the report's own members beside states, carriers and cachedAt, so none of its keys
// may reuse those three names.
const json::Kind& tavo_json_kind(const SalesReportView*) {
  static const json::Record<SalesReportView> kind{
      "SalesReportView", json::flatten(&SalesReportView::report), json::field("states", &SalesReportView::states),
      json::field("carriers", &SalesReportView::carriers), json::field("cachedAt", &SalesReportView::cached_at)};
  return kind;
}

std::vector<std::uint64_t> counted_state_ids(const std::vector<OrderState>& states) {
  std::vector<std::uint64_t> out;
  for (const auto& state : states) {
    // Both flags matter: a state that is paid and closed is left out, as is an unpaid one. No
    // match gives an empty list.
    if (state.paid && !state.closed) out.push_back(state.id);
  }
  return out;
}

std::expected<SalesReportView, AppError> report_sales(const catalog::Current& current, const std::string& from,
                                                      const std::string& to) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  // Without a ready cache the user is told to open the orders first, rather than shown a report
  // with no sales.
  if (!(*session)->sales_ready()) {
    return std::unexpected(AppError::validation(
        "rapport indisponible : ouvrez d'abord Commandes pour copier les commandes en local (module tavoro 0.16 ou "
        "plus)"));
  }
  return (*session)->sales_store->with(
      [&](tavo_store::sales::SalesStore& store) -> std::expected<SalesReportView, AppError> {
        SalesReportView out;
        auto states = store.list<OrderState>("states");
        if (!states) return std::unexpected(std::move(states.error()));
        out.states = std::move(*states);
        // Uses out.states because the states were moved there just above. They have to be loaded
        // first, since they decide which orders are counted.
        auto report = store.sales_report(from, to, counted_state_ids(out.states));
        if (!report) return std::unexpected(std::move(report.error()));
        out.report = std::move(*report);
        auto carriers = store.list<NamedRef>("carriers");
        // Any failed read drops the whole view, so a partly filled report is never returned.
        if (!carriers) return std::unexpected(std::move(carriers.error()));
        out.carriers = std::move(*carriers);
        auto synced_at = store.state("synced_at");
        if (!synced_at) return std::unexpected(std::move(synced_at.error()));
        out.cached_at = orders::cached_at(*synced_at);
        return out;
      });
}

// Doesn't check sales_ready, as it reads the catalog store and not the sales one.
std::expected<tavo_store::StockReport, AppError> report_stock(const catalog::Current& current) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  return (*session)->catalog_store->with([](tavo_store::Store& store) { return store.stock_report(); });
}

}  // namespace tavo_app_lib::reports
