// "products_duplicate_preview" and "products_copy_images_preview".

#include "duplicate/duplicate.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "bulk/distinct_ids.hpp"
#include "customers/customers.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/plural.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::duplicate {

namespace {

using nlohmann::json;
using tavo_store::Snapshot;
using tavo_store::journal::Change;

// Compared with the ids as received, before repeats are removed.
constexpr std::size_t kMaxDuplicates = 500;
constexpr std::size_t kReferenceMax = 64;
constexpr std::uint64_t kFirstCopyId = (std::uint64_t{1} << 62) + 1;

// Takes the lowest four bits first, so the digits come out backwards and are reversed at the end:
// 26 gives "a", then "1", hence "1a". Zero is handled apart because the loop would leave an empty
// string.
std::string hex(unsigned __int128 value) {
  if (value == 0) return "0";
  std::string out;
  while (value != 0) {
    out.push_back("0123456789abcdef"[static_cast<unsigned>(value & 0xf)]);
    value >>= 4;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

using tavo_base::plural;

}  // namespace

std::string stamp(const tavo_base::Clock& clock) { return hex(clock.unix_nanos()); }

// Both previews call this before they read the catalog store. A failure to get the shop's meta is
// passed on as it is, so it is not mistaken for a missing capability.
std::expected<void, AppError> require(catalog::Session& session) {
  auto meta = session.shop_connector->meta();
  if (!meta) return std::unexpected(meta.error());
  if (meta->has_capability("products.duplicate")) return {};
  return std::unexpected(
      AppError::validation("duplication et copie d'images : mettez à jour le module Vardelle (0.21.0 ou plus)"));
}

// One stamp serves the whole batch, so the client keys differ only by source id and the sources
// must be distinct.
std::vector<Change> duplicate_changes(std::span<const Snapshot> sources, const std::string& stamp,
                                      const std::string& name_suffix, const std::string& reference_suffix,
                                      bool images) {
  std::vector<Change> out;
  out.reserve(sources.size());
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const Snapshot& source = sources[k];
    // With stamp "1a", source 42 gets the key "p1a-42"; image copies start theirs with "k". The
    // cut applies to reference and suffix together: 60 characters followed by "-copie" make 66, so
    // the end becomes "-cop".
    const json created = {
        {"clientKey", "p" + stamp + "-" + std::to_string(source.id)},
        {"duplicateOf", source.id},
        {"images", images},
        {"nameSuffix", name_suffix},
        {"reference",
         std::string(tavo_base::unicode::prefix_code_points(source.reference + reference_suffix, kReferenceMax))},
    };
    // The placeholder follows the position, not the source's id: the third snapshot gets 2^62 + 3.
    out.push_back({kFirstCopyId + k, "create", "", tavo_base::json::write(created)});
  }
  return out;
}

// Creates nothing on the shop: it checks the request, builds the changes from cached snapshots,
// stores them as a plan and returns that plan's id, label and line count.
std::expected<bulk::UndoPreview, AppError> products_duplicate_preview(const Host& host, const catalog::Current& current,
                                                                      std::span<const std::uint64_t> ids,
                                                                      const std::string& name_suffix,
                                                                      const std::string& reference_suffix,
                                                                      bool images) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  if (auto allowed = require(**session); !allowed) return std::unexpected(allowed.error());
  if (ids.size() > kMaxDuplicates) return std::unexpected(AppError::validation("500 produits au plus par duplication"));
  // The forbidden characters are all ASCII, so this byte search cannot match inside an accented
  // UTF-8 letter.
  for (const std::string* suffix : {&name_suffix, &reference_suffix}) {
    if (suffix->find_first_of("<>;=#{}") != std::string::npos) {
      return std::unexpected(AppError::validation("suffixe : caractères interdits (<>;=#{})"));
    }
  }
  // Ascending: the copies' keys and journal lines follow the sources' ids.
  const std::vector<std::uint64_t> wanted = sorted_distinct_ids(ids);
  auto sources = (*session)->catalog_store->with([&](tavo_store::Store& store) { return store.snapshots(wanted); });
  if (!sources) return std::unexpected(sources.error());

  std::vector<Change> changes = duplicate_changes(*sources, stamp(host.clock()), name_suffix, reference_suffix, images);
  // Taken before the changes are moved into the plan; it counts the snapshots returned, not the
  // ids requested.
  const std::uint64_t lines = changes.size();
  std::string label = "Dupliquer " + std::to_string(lines) + " produit" + plural(lines) +
                      (images ? " (avec images)" : " (sans images)");
  // The label is passed as a copy because the returned preview still needs it, while the changes
  // are given up to the plan.
  const std::uint64_t id = customers::store_plan(host, current, **session, "duplicate", label, std::move(changes));
  return bulk::UndoPreview{id, std::move(label), lines};
}

// Plans one image copy per target, all from the same source product. The source and every target
// must be in the cache before a plan is stored, so one absent target refuses the whole request.
std::expected<bulk::UndoPreview, AppError> products_copy_images_preview(const Host& host,
                                                                        const catalog::Current& current,
                                                                        std::span<const std::uint64_t> ids,
                                                                        std::uint64_t source) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  if (auto allowed = require(**session); !allowed) return std::unexpected(allowed.error());
  // snapshots() takes a list, hence the array of one; the source is looked up apart from the
  // targets to get its own error message.
  const std::uint64_t source_ids[] = {source};
  auto found = (*session)->catalog_store->with([&](tavo_store::Store& store) { return store.snapshots(source_ids); });
  if (!found) return std::unexpected(found.error());
  if (found->empty()) {
    return std::unexpected(AppError::validation("produit source n° " + std::to_string(source) + " absent du cache"));
  }

  // The targets come from the grid, so from the cache: one that is not
  // there is refused rather than planned blind.
  const std::vector<std::uint64_t> wanted = sorted_distinct_ids(ids);
  auto targets = (*session)->catalog_store->with([&](tavo_store::Store& store) { return store.snapshots(wanted); });
  if (!targets) return std::unexpected(targets.error());
  std::unordered_set<std::uint64_t> cached;
  for (const Snapshot& target : *targets) cached.insert(target.id);
  // Walks the ids as given, not the sorted list, so the error names the first absent product in
  // the caller's order.
  for (std::uint64_t target : ids) {
    if (!cached.contains(target)) {
      return std::unexpected(AppError::validation("produit n° " + std::to_string(target) + " absent du cache"));
    }
  }

  const std::string copy_stamp = stamp(host.clock());
  std::vector<Change> changes;
  // A target given twice would copy the images twice.
  for (const std::uint64_t target : distinct_ids(ids)) {
    // A product is not given its own images again: targets 7, 8 and 9 with source 8 make two
    // changes.
    if (target == source) continue;
    // The payload is an array holding one object, such as [{"clientKey":"k1a-9","fromProduct":8}]
    // for target 9.
    const json copy =
        json::array({{{"clientKey", "k" + copy_stamp + "-" + std::to_string(target)}, {"fromProduct", source}}});
    changes.push_back({target, "images", "", tavo_base::json::write(copy)});
  }
  const std::uint64_t lines = changes.size();
  // front() is valid because an empty result has already returned an error.
  std::string label = "Images de « " + found->front().reference + " » copiées vers " + std::to_string(lines) +
                      " produit" + plural(lines);
  const std::uint64_t id = customers::store_plan(host, current, **session, "images_copy", label, std::move(changes));
  return bulk::UndoPreview{id, std::move(label), lines};
}

}  // namespace tavo_app_lib::duplicate
