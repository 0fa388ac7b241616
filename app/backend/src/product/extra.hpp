#pragma once
// The extra product fields: attributes the catalog cache does not hold
// (UPC, dimensions, visibility…), read from the shop's module and planned
// one field at a time on a selection.
// Declared in tavo_app_lib::extra (extra::extra_preview), kept with the product card.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bulk/previews.hpp"
#include "catalog/catalog.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_connector/product_records.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::extra {

using tavo_core::AppError;

// Product ids per read of the shop's values.
inline constexpr std::size_t kExtraChunk = 500;

enum class ValueKind { Text, Decimal, Integer, Bool, Choice, Date };

struct ExtraKind {
  ValueKind kind = ValueKind::Text;
  std::string_view label;                     // "Largeur"
  std::size_t max_length = 0;                 // Text: characters
  std::span<const std::string_view> choices;  // Choice: the stored values allowed
};

// The field of this key (exact, case included), if any.
std::optional<ExtraKind> kind(std::string_view key);
// The text to store for a typed value, or the French message refusing it.
std::expected<std::string, std::string> normalize(std::string_view key, std::string_view value);
// How a stored (trimmed) value reads in labels: "Oui", "Partout", "vide"…
std::string shown(std::string_view key, std::string_view value);

// The fields the shop's module offers and its tax rule groups.
std::expected<tavo_connector::ProductFields, AppError> extra_fields(const catalog::Current& current);
std::expected<bulk::FieldPreview, AppError> extra_preview(const Host& host, const catalog::Current& current,
                                                          std::span<const std::uint64_t> ids, const std::string& field,
                                                          const std::string& value, bool only_if_empty);

}  // namespace tavo_app_lib::extra
