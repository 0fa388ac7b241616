#pragma once
// Small periods for the accounting tests: the reference invoice F1
// (customer 42 Jean Dupont, base 100.00 at 20 %, shipping 10.00 / 12.00,
// total 132.00) and its variants.

#include "tavo_connector/accounting_records.hpp"

namespace tavo_core::accounting::testing {

inline tavo_connector::Document reference_invoice() {
  tavo_connector::Document d;
  d.id = 1;
  d.number = "F1";
  d.date = "2024-03-15 10:22:00";
  d.order_id = 7;
  d.order_reference = "XKBKNABJK";
  d.customer_id = 42;
  d.customer_name = "Jean Dupont";
  d.country = "FR";
  d.total_tax_excl = "110.00";
  d.total_tax_incl = "132.00";
  d.shipping_tax_excl = "10.00";
  d.shipping_tax_incl = "12.00";
  d.lines = {{"20", "100.00", "20.00"}};
  return d;
}

inline tavo_connector::PeriodData period_of(std::vector<tavo_connector::Document> invoices,
                                            std::vector<tavo_connector::Document> slips = {}) {
  tavo_connector::PeriodData p;
  p.shop_country = "FR";
  p.invoices = std::move(invoices);
  p.slips = std::move(slips);
  return p;
}

}  // namespace tavo_core::accounting::testing
