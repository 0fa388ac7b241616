// The categories screen's reads and its three previews: tree edits, texts
// and SEO fields, image.

#include <algorithm>
#include <nlohmann/json.hpp>

#include "categories/categories.hpp"
#include "customers/customers.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::categories {

namespace {

using nlohmann::json;

// The largest base64 text of an image the module accepts (8 MB of file).
constexpr std::size_t kImageDataMax = 11'200'000;

// Reads the local cache, not the shop, so the list, the names in labels and the planned edits are
// only as current as that cache.
std::expected<std::vector<CategoryNode>, AppError> read_tree(catalog::Session& session) {
  return session.catalog_store->with([](tavo_store::Store& store) { return store.category_tree({}); });
}

// The cached name, or "#id" for a category created since the last
// synchronisation.
std::expected<std::string, AppError> cached_name(catalog::Session& session, std::uint64_t id) {
  // A failed read is passed on as an error; only a successful read that lacks the id reaches the
  // fallback below, where id 42 gives "#42".
  auto tree = read_tree(session);
  if (!tree) return std::unexpected(tree.error());
  for (const CategoryNode& node : *tree) {
    if (node.id == id) return node.name;
  }
  return "#" + std::to_string(id);
}

// Only ASCII letters and digits, '-' and '_' pass, and an empty text is refused. "sacs-ete" is
// accepted, while "sacs été" fails on the space and on the bytes of the accented letters.
bool is_slug_text(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// The shop's current text of one field in one language; anything but a
// string on the way reads as the empty text.
std::string current_text(const json& answer, const std::string& lang, const std::string& field) {
  if (!answer.is_object()) return "";
  const auto texts = answer.find("texts");
  if (texts == answer.end() || !texts->is_object()) return "";
  const auto language = texts->find(lang);
  if (language == texts->end() || !language->is_object()) return "";
  const auto value = language->find(field);
  // The type test has to come before get<std::string>(), which throws on a value of another JSON
  // type such as null or a number.
  if (value == language->end() || !value->is_string()) return "";
  return value->get<std::string>();
}

// Common last step of the three previews: stores the changes as a plan and returns its id, label
// and number of changes. An empty list takes the same path and yields a preview of 0 lines.
bulk::UndoPreview stored(const Host& host, const catalog::Current& current, catalog::Session& session,
                         std::string_view kind, std::string label, std::vector<Change> changes) {
  // Counted before the call below, because `changes` is moved into store_plan and can no longer be
  // relied on afterwards.
  const std::uint64_t lines = changes.size();
  // `label` is passed without a move here since the returned preview still needs it.
  const std::uint64_t id = customers::store_plan(host, current, session, kind, label, std::move(changes));
  return {id, std::move(label), lines};
}

}  // namespace

// Success is the empty expected. A failure to read the shop's meta is returned as it is, so the
// caller can tell an unreachable shop from a module that lacks the capability.
std::expected<void, AppError> require_more(catalog::Session& session) {
  auto meta = session.shop_connector->meta();
  if (!meta) return std::unexpected(meta.error());
  if (meta->has_capability("categories.more")) return {};
  return std::unexpected(AppError::validation(
      "textes, image et suppression de catégorie : mettez à jour le module Vardelle (0.20.0 ou plus)"));
}

std::expected<std::vector<CategoryNode>, AppError> categories_list(const catalog::Current& current) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  // The cache lists by depth, position and id already.
  return read_tree(**session);
}

std::expected<tavo_connector::JsonValue, AppError> category_texts(const catalog::Current& current, std::uint64_t id) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  // The capability is checked before the texts are requested, so that a module without it leads to
  // the update message instead of whatever the texts request would answer.
  if (auto allowed = require_more(**session); !allowed) return std::unexpected(allowed.error());
  return (*session)->shop_connector->category_texts(id);
}

// Plans one tree edit on a single read of the cached tree. The deletion is the only kind that also
// calls the connector, first for the capability and then for the texts its undo will need; the
// other kinds leave `texts` unset.
std::expected<bulk::UndoPreview, AppError> category_edit_preview(const Host& host, const catalog::Current& current,
                                                                 EditStamps& stamps, const CategoryEdit& edit) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  auto tree = read_tree(**session);
  if (!tree) return std::unexpected(tree.error());
  std::optional<tavo_connector::JsonValue> texts;
  if (const auto* doomed = std::get_if<CategoryEdit::Delete>(&edit.variant)) {
    if (auto allowed = require_more(**session); !allowed) return std::unexpected(allowed.error());
    auto answer = (*session)->shop_connector->category_texts(doomed->id);
    if (!answer) return std::unexpected(answer.error());
    const json& document = answer->get();
    // An answer that is not an object, or has no "texts" member, does not stop the deletion: the
    // record then carries a JSON null for the texts.
    const auto member = document.is_object() ? document.find("texts") : document.end();
    texts = tavo_connector::JsonValue(member != document.end() ? *member : json(nullptr));
  }
  // A stamp is drawn for each edit that gets this far, even a rename that ignores it or an edit
  // that is then refused. The gaps do not matter, since stamps only have to differ.
  auto planned = plan_edit(*tree, edit, stamps.next(host.clock().unix_seconds()), texts);
  if (!planned) return std::unexpected(planned.error());
  // `kind` travels as a string_view into `planned`, so it is not moved; `planned` stays alive
  // until the call has returned.
  return stored(host, current, **session, planned->kind, std::move(planned->label), std::move(planned->changes));
}

// Compares the submitted texts with those the shop holds now and keeps only the fields that
// differ, grouped into one change for the whole category, whatever the number of languages and
// fields.
std::expected<bulk::UndoPreview, AppError> category_texts_preview(const Host& host, const catalog::Current& current,
                                                                  std::uint64_t id, const TextsByLanguage& texts) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  if (auto allowed = require_more(**session); !allowed) return std::unexpected(allowed.error());
  auto answer = (*session)->shop_connector->category_texts(id);
  if (!answer) return std::unexpected(answer.error());

  json old_texts = json::object();
  json new_texts = json::object();
  for (const auto& [lang, fields] : texts) {
    for (const auto& [field, text] : fields) {
      // The check runs before the comparison, so a slug that breaks the rule is refused even when
      // it equals the shop's current one. One bad slug refuses the whole preview.
      if (field == "linkRewrite" && !is_slug_text(text)) {
        return std::unexpected(
            AppError::validation("URL simplifiée « " + text + " » : lettres, chiffres et tirets seulement"));
      }
      // A field the shop does not have reads as empty, so submitting an empty text for it counts
      // as no change.
      std::string now = current_text(answer->get(), lang, field);
      if (text == now) continue;
      // operator[] creates the language object on first use, so both documents hold exactly the
      // same languages and fields. If only the French name goes from "Sacs" to "Cabas", they are
      // {"fr":{"name":"Sacs"}} and {"fr":{"name":"Cabas"}}, with no entry for the other languages.
      old_texts[lang][field] = std::move(now);
      new_texts[lang][field] = text;
    }
  }
  auto name = cached_name(**session, id);
  if (!name) return std::unexpected(name.error());
  std::vector<Change> changes;
  if (!new_texts.empty())
    changes.push_back(
        change(id, "categoryTexts", tavo_connector::JsonValue(old_texts), tavo_connector::JsonValue(new_texts)));
  return stored(host, current, **session, "category_texts", "Textes et SEO de « " + *name + " »", std::move(changes));
}

std::expected<bulk::UndoPreview, AppError> category_image_preview(const Host& host, const catalog::Current& current,
                                                                  std::uint64_t id,
                                                                  const std::optional<std::string>& data) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  if (auto allowed = require_more(**session); !allowed) return std::unexpected(allowed.error());
  // The limit applies to the length of the base64 text, which spares decoding it: 4 characters
  // carry 3 bytes, so 11,200,000 characters stand for 8,400,000 bytes.
  if (data && data->size() > kImageDataMax) return std::unexpected(AppError::validation("image de plus de 8 Mo"));
  auto name = cached_name(**session, id);
  if (!name) return std::unexpected(name.error());
  // The choice depends on whether `data` is present, not on its content: only an absent value asks
  // for the removal.
  const json value = data ? json{{"data", *data}} : json{{"delete", true}};
  std::vector<Change> changes{change(id, "categoryImage", "", tavo_connector::JsonValue(value))};
  const std::string label = (data ? "Nouvelle image pour « " : "Image retirée de « ") + *name + " »";
  return stored(host, current, **session, "category_image", label, std::move(changes));
}

}  // namespace tavo_app_lib::categories
