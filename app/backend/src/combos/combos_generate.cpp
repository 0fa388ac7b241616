// "combinations_generate" and "combinations_plan": the missing combinations
// of one product, then their creation as the pending plan.

#include <unordered_set>

#include "bulk/plan_store.hpp"
#include "combos_internal.hpp"
#include "duplicate/duplicate.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::combos {

namespace rules = tavo_core::combos;
namespace json = tavo_base::json;

namespace {

constexpr unsigned kCreationPlanRotation = 24;

// The result follows the shop's order of groups and values, not the order of the ticks. Ticking
// Rouge then M, with Taille listed before Couleur, gives Taille [M], Couleur [Rouge]. Ids found in
// no group are ignored, and a group without a ticked value is left out.
std::vector<rules::ChoiceGroup> choices_of(std::span<const AttributeGroup> groups,
                                           std::span<const std::uint64_t> values) {
  const std::unordered_set<std::uint64_t> ticked(values.begin(), values.end());
  std::vector<rules::ChoiceGroup> out;
  for (const AttributeGroup& group : groups) {
    rules::ChoiceGroup choice{group.name, {}};
    for (const auto& value : group.values) {
      if (ticked.contains(value.id)) choice.values.push_back({value.id, value.name});
    }
    if (!choice.values.empty()) out.push_back(std::move(choice));
  }
  return out;
}

// The next free numbers under one prefix, counted once per call: a code is
// taken when neither a combination of the product nor a cached product
// carries it.
class EanNumbers {
 public:
  EanNumbers(std::string prefix, std::unordered_set<std::string> used)
      : prefix_(std::move(prefix)), used_(std::move(used)) {}

  // The counter is kept between calls, so numbers already tried are not tried again. If the codes
  // for 1 and 2 are taken, the first call returns the one for 3 and the next call starts at 4.
  std::expected<std::string, AppError> next() {
    for (;;) {
      auto code = rules::ean13(prefix_, ++counter_);
      if (!code) {
        return std::unexpected(AppError::validation("préfixe EAN " + prefix_ + " : plus de numéros disponibles"));
      }
      // One insertion both tests and reserves the code: it succeeds only for a code not yet in the
      // set, and from then on later calls skip that code.
      if (used_.insert(*code).second) return std::move(*code);
    }
  }

 private:
  std::string prefix_;
  std::unordered_set<std::string> used_;
  std::uint64_t counter_ = 0;
};

}  // namespace

// Only proposes drafts and stores nothing; combinations_plan turns a list of drafts into a plan.
// The existing combinations come from the shop, while the product's reference comes from the
// cache.
std::expected<std::vector<Draft>, AppError> combinations_generate(
    const catalog::Current& current, std::uint64_t product_id, std::span<const std::uint64_t> values,
    const std::string& reference_template, std::int64_t quantity, const std::optional<std::string>& ean_prefix) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  const std::uint64_t one[] = {product_id};
  auto answer = (*session)->shop_connector->combinations(one);
  if (!answer) return std::unexpected(answer.error());
  auto cached = cached_products(**session, one);
  if (!cached) return std::unexpected(cached.error());
  const auto product = cached->find(product_id);
  // A product missing from the cache is not an error: the template is then applied with an empty
  // reference.
  const std::string product_reference = product != cached->end() ? product->second.reference : std::string();

  const std::vector<rules::ChoiceGroup> choices = choices_of(answer->groups, values);
  // Counted before anything is built: a runaway choice costs nothing.
  if (const std::uint64_t count = rules::candidate_count(choices); count > rules::kMaxGenerated) {
    return std::unexpected(AppError::validation(std::to_string(count) + " combinaisons demandées : " +
                                                std::to_string(rules::kMaxGenerated) + " au plus par génération"));
  }
  // Handed to the generator so that it can leave out the combinations the product already has.
  std::vector<std::vector<std::uint64_t>> existing;
  existing.reserve(answer->combinations.size());
  for (const CombinationRow& row : answer->combinations) existing.push_back(row.attribute_ids);
  std::vector<rules::Generated> candidates = rules::generate(choices, existing, reference_template, product_reference);

  const bool numbered = ean_prefix && !ean_prefix->empty();
  std::optional<EanNumbers> numbers;
  // Without a candidate there is nothing to number, so the read of the cached codes is skipped.
  if (numbered && !candidates.empty()) {
    std::unordered_set<std::string> used;
    for (const CombinationRow& row : answer->combinations) used.insert(row.ean13);
    // One range read for every number the prefix can give.
    auto cached_codes =
        (*session)->catalog_store->with([&](tavo_store::Store& store) { return store.eans_with_prefix(*ean_prefix); });
    if (!cached_codes) return std::unexpected(cached_codes.error());
    // The strings are moved out of the answer, so `cached_codes` must not be read after this line.
    used.insert(std::make_move_iterator(cached_codes->begin()), std::make_move_iterator(cached_codes->end()));
    numbers.emplace(*ean_prefix, std::move(used));
  }

  std::vector<Draft> drafts;
  drafts.reserve(candidates.size());
  for (rules::Generated& candidate : candidates) {
    Draft draft;
    // Codes are drawn in the order of the candidates. Running out of numbers midway fails the
    // whole call, so no list with codes on only some drafts is returned.
    if (numbers) {
      auto code = numbers->next();
      if (!code) return std::unexpected(code.error());
      draft.ean13 = std::move(*code);
    }
    draft.attribute_ids = std::move(candidate.attribute_ids);
    draft.label = std::move(candidate.label);
    draft.reference = std::move(candidate.reference);
    draft.price_impact = "0";
    draft.quantity = quantity;
    // `drafts` is empty only for the first candidate, since each draft is appended after this
    // test. A product without combinations thus gets exactly one default, and one that already has
    // some gets no new default.
    draft.is_default = drafts.empty() && answer->combinations.empty();
    drafts.push_back(std::move(draft));
  }
  return drafts;
}

// Checks the drafts again before building anything, as they arrive as an argument and may differ
// from what combinations_generate proposed. The product's name in the label comes from the cache,
// or is "#" and its id.
std::expected<bulk::UndoPreview, AppError> combinations_plan(const Host& host, const catalog::Current& current,
                                                             std::uint64_t product_id, std::span<const Draft> drafts) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  if (drafts.empty()) return std::unexpected(AppError::validation("aucune déclinaison à créer"));
  if (auto refusal = check(drafts)) return std::unexpected(AppError::validation(*refusal));
  const std::vector<std::string> rows = creation_rows(drafts, duplicate::stamp(host.clock()));
  const std::uint64_t one[] = {product_id};
  auto cached = cached_products(**session, one);
  if (!cached) return std::unexpected(cached.error());
  const auto product = cached->find(product_id);
  const std::string name = product != cached->end() ? product->second.reference : "#" + std::to_string(product_id);

  bulk::UndoPreview out;
  out.label = "Déclinaisons " + name + " : " + std::to_string(drafts.size()) + " créée(s)";
  // The preview counts drafts, not changes: 12 drafts show as 12 lines although the plan holds a
  // single change for the product.
  out.lines = drafts.size();
  ProductObjects objects;
  objects.after = rows;
  auto changes = product_changes({{product_id, std::move(objects)}});
  // The map above has one product, so there is exactly one change and front() is valid. Its old
  // value is emptied because the combinations do not exist yet and there is no earlier state to
  // record.
  changes.front().old_value.clear();
  out.plan_id = bulk::store_plan(current, **session,
                                 bulk::plan_id(host.clock().unix_seconds(), 0, product_id, kCreationPlanRotation),
                                 {.kind = "combinations",
                                  .label = out.label,
                                  .params = "{\"productId\":" + std::to_string(product_id) + "}",
                                  .changes = std::move(changes)});
  return out;
}

}  // namespace tavo_app_lib::combos
