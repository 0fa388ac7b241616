#include "texts/text_changes.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "tavo_base/json.hpp"
#include "tavo_core/texts.hpp"

namespace tavo_app_lib::texts {

namespace json = tavo_base::json;
namespace rules = tavo_core::texts;

namespace {

// A language id as the changes' key: its decimal text.
class LangKey {
 public:
  explicit LangKey(std::uint64_t id) : size_(std::to_chars(digits_, digits_ + sizeof digits_, id).ptr - digits_) {}
  std::string_view text() const { return {digits_, size_}; }

 private:
  char digits_[20] = {};
  std::size_t size_;
};

// Language keys, then field keys, as text: the order the change is written in.
bool written_before(const ChangedText* a, const ChangedText* b) {
  if (a->lang_id != b->lang_id) return LangKey(a->lang_id).text() < LangKey(b->lang_id).text();
  return rules::key(a->field) < rules::key(b->field);
}

bool same_text(const ChangedText* a, const ChangedText* b) { return a->lang_id == b->lang_id && a->field == b->field; }

// {language id: {field key: text}} of one product's texts, in written order.
std::string write_side(std::span<const ChangedText* const> texts, bool planned) {
  // Room for the texts as they are and the keys around them: escapes aside,
  // the text is written without growing.
  std::size_t size = 2;
  for (const ChangedText* text : texts) {
    size += (planned ? text->after : *text->before).size() + rules::key(text->field).size() + 32;
  }
  std::string out;
  out.reserve(size);
  json::ObjectWriter languages(out);
  for (std::size_t i = 0; i < texts.size();) {
    const std::uint64_t lang = texts[i]->lang_id;
    languages.key(LangKey(lang).text());
    json::ObjectWriter fields(out);
    for (; i < texts.size() && texts[i]->lang_id == lang; ++i) {
      fields.key(rules::key(texts[i]->field));
      json::append_string(out, planned ? texts[i]->after : *texts[i]->before);
    }
    fields.finish();
  }
  languages.finish();
  return out;
}

}  // namespace

std::vector<tavo_store::journal::Change> changes_of(std::span<const ChangedText> planned) {
  std::vector<const ChangedText*> order;
  order.reserve(planned.size());
  for (const ChangedText& text : planned) order.push_back(&text);
  std::stable_sort(order.begin(), order.end(),
                   [](const ChangedText* a, const ChangedText* b) { return a->product_id < b->product_id; });

  std::vector<tavo_store::journal::Change> changes;
  std::vector<const ChangedText*> texts;
  for (auto first = order.begin(); first != order.end();) {
    const std::uint64_t product = (*first)->product_id;
    const auto last = std::find_if(first, order.end(), [&](const ChangedText* t) { return t->product_id != product; });
    std::stable_sort(first, last, written_before);
    // Of a text planned twice, the later plan stands.
    texts.clear();
    for (auto at = first; at != last; ++at) {
      if (std::next(at) == last || !same_text(*at, *std::next(at))) texts.push_back(*at);
    }
    changes.push_back({product, "texts", write_side(texts, false), write_side(texts, true)});
    first = last;
  }
  return changes;
}

}  // namespace tavo_app_lib::texts
