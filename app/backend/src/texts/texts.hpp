#pragma once
// Product texts in the shop's languages (name, short description, meta
// title and description, friendly URL): the languages, one product's texts,
// and the bulk preview by template or by search and replace. Texts are not
// cached: every command reads them from the shop.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/catalog.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_base/decimal.hpp"
#include "tavo_connector/product_records.hpp"
#include "tavo_core/text_op.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::texts {

using tavo_core::AppError;
using tavo_core::texts::TextField;

struct TextDiff {
  TextField field = TextField::Name;
  std::string before;
  std::string after;
  std::uint64_t length = 0;            // characters of `after`
  std::optional<std::uint64_t> limit;  // the field's, if any
};
const tavo_base::json::Kind& tavo_json_kind(const TextDiff*);

// One product in one language.
struct TextLine {
  std::uint64_t id = 0;
  std::string reference;
  std::string name;
  std::string lang;  // ISO code in capitals, empty when the shop did not list the language
  std::vector<TextDiff> diffs;
  std::vector<std::string> alerts;
};
const tavo_base::json::Kind& tavo_json_kind(const TextLine*);

struct TextsPreview {
  std::uint64_t plan_id = 0;
  std::string label;
  std::uint64_t texts = 0;
  std::uint64_t products = 0;
  std::uint64_t too_long_title = 0;
  std::uint64_t too_long_description = 0;
  std::uint64_t empty_variable = 0;
  std::uint64_t blocked = 0;
  std::vector<TextLine> lines;  // alerts first, then by product id; at most kTextLineCap
};
const tavo_base::json::Kind& tavo_json_kind(const TextsPreview*);

inline constexpr std::size_t kTextLineCap = 1500;
// Product ids per texts read.
inline constexpr std::size_t kTextsChunk = 500;

// "12,50 €": the price with tax, two decimals rounded half to even.
std::string price_text(const tavo_base::Decimal& price, const tavo_base::Decimal& tax_rate);

std::expected<std::vector<tavo_connector::Language>, AppError> texts_languages(const catalog::Current& current);
std::expected<tavo_connector::TextsData, AppError> product_texts(const catalog::Current& current, std::uint64_t id);
std::expected<TextsPreview, AppError> texts_preview(const Host& host, const catalog::Current& current,
                                                    std::span<const std::uint64_t> ids,
                                                    const tavo_core::texts::TextOp& op);

}  // namespace tavo_app_lib::texts
