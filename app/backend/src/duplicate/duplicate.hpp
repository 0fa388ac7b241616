#pragma once
// Product duplication and image copy: both create objects on the shop, each
// marked with a client key made of a time stamp, and both need the module
// capability "products.duplicate".

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "catalog/catalog.hpp"
#include "journal/journal.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_store/catalog_records.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::duplicate {

using tavo_core::AppError;

// The clock's nanoseconds since the epoch in lower-case hexadecimal, 0
// before the epoch: the variable part of client keys.
std::string stamp(const tavo_base::Clock& clock);

// Validation "duplication et copie d'images : mettez à jour le module
// Vardelle (0.21.0 ou plus)" without the capability; the shop is asked each time.
std::expected<void, AppError> require(catalog::Session& session);

// One "create" change per snapshot, in order, on the placeholder ids 2^62 + 1,
// 2^62 + 2, …; the copy's reference is the source's followed by the suffix,
// cut to 64 characters.
std::vector<tavo_store::journal::Change> duplicate_changes(std::span<const tavo_store::Snapshot> sources,
                                                           const std::string& stamp, const std::string& name_suffix,
                                                           const std::string& reference_suffix, bool images);

std::expected<bulk::UndoPreview, AppError> products_duplicate_preview(const Host& host, const catalog::Current& current,
                                                                      std::span<const std::uint64_t> ids,
                                                                      const std::string& name_suffix,
                                                                      const std::string& reference_suffix, bool images);
std::expected<bulk::UndoPreview, AppError> products_copy_images_preview(const Host& host,
                                                                        const catalog::Current& current,
                                                                        std::span<const std::uint64_t> ids,
                                                                        std::uint64_t source);

}  // namespace tavo_app_lib::duplicate
