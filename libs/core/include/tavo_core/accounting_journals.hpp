#pragma once
// The journals of a period: sales (invoices and credit slips, balanced piece
// by piece, with net totals by VAT rate and the anomalies to check first) and
// bank (payments received), plus the plain listing of the documents.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_base/app_error.hpp"
#include "tavo_connector/accounting_records.hpp"
#include "tavo_core/accounting_records.hpp"

namespace tavo_core::accounting {

// How many missing invoice numbers an anomaly lists before "…".
inline constexpr std::size_t kMostMissingNumbers = 100;

// A rate's key: rounded to 3 places (ties to even), trailing zeros removed:
// 20.000 → "20", 5.50 → "5.5".
std::string rate_key(const Decimal& rate);

// The account of the first row whose rate, read and stripped of trailing
// zeros, is the key; else `fallback`.
std::string lookup(const std::vector<RateAccount>& rows, std::string_view key, std::string_view fallback);

// Each fails with "montant hors limites" when the shop's amounts make a sum
// or a product leave the decimal range.
std::expected<Journal, AppError> sales_journal(const tavo_connector::PeriodData& period, const Settings& settings);
std::expected<Journal, AppError> payments_journal(const tavo_connector::PeriodData& period, const Settings& settings);

// Invoices then credit slips, one semicolon-separated row each (credit slips
// negative), with a header; lines end with CR LF. No byte-order mark.
std::expected<std::string, AppError> documents_list(const tavo_connector::PeriodData& period);

}  // namespace tavo_core::accounting
