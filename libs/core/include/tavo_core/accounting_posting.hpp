#pragma once
// How both journals post: one piece per document or payment, amounts rounded
// to the cent, positive on the debit side and negative on the credit side,
// every line labelled after the chart of accounts.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo_core/accounting_records.hpp"

namespace tavo_core::accounting {

// The lines of one document being posted.
class Piece {
 public:
  Piece(const Settings& settings, std::string journal, std::string date, std::string reference, std::string label,
        std::pair<std::string, std::string> customer)
      : settings_(settings),
        journal_(std::move(journal)),
        date_(std::move(date)),
        reference_(std::move(reference)),
        label_(std::move(label)),
        aux_(std::move(customer.first)),
        aux_label_(std::move(customer.second)) {}

  // Adds at most one line: the amount rounded to the cent (half away from
  // zero, never padded), nothing when that is zero. `with_aux` puts the
  // piece's customer account on the line.
  void post(std::string_view account, const Decimal& amount, bool with_aux);

  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry> take() { return std::move(entries_); }

 private:
  const Settings& settings_;
  std::string journal_;
  std::string date_;
  std::string reference_;
  std::string label_;
  std::string aux_;
  std::string aux_label_;
  std::vector<Entry> entries_;
};

// The customer's auxiliary account ("C" and the id, at least six digits) and
// its label, or two empty texts when disabled or for customer 0.
std::pair<std::string, std::string> customer_aux(bool enabled, std::uint64_t customer_id,
                                                 std::string_view customer_name);

// The label a line gives its account: the chart's names first, then the
// account's class.
std::string account_label(const Settings& settings, std::string_view account);

}  // namespace tavo_core::accounting
