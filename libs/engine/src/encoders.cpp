/*
 * Turns the old and new texts of a change into JSON values. set_value picks the encoder from the
 * field's encoding, and plain fields go through json_value. For creations, images and combinations
 * an empty new text means undoing, so the result is built from the old text instead. Malformed
 * JSON becomes null rather than an exception.
 */
#include "tavo_engine/encoders.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "tavo_base/parse_unsigned.hpp"

namespace tavo_engine {

namespace {

using nlohmann::json;

// With exceptions off, a failed parse gives a discarded value; it is turned into null here, so
// empty or broken text reads the same as a literal null.
json parse_json(std::string_view text) {
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return nullptr;
  return parsed;
}

// Text that holds anything but an array gives an empty one, so callers can loop without a check.
json parse_array(std::string_view text) {
  json parsed = parse_json(text);
  if (!parsed.is_array()) return json::array();
  return parsed;
}

json member_or_null(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? json(nullptr) : *found;
}

// The client keys of the objects an earlier creation made, in order: what
// the shop needs to find them again when that creation is undone.
json client_keys(std::string_view old_text) {
  json keys = json::array();
  // An element without a key still leaves a null, which keeps the positions aligned with the old
  // array.
  for (const json& element : parse_array(old_text)) keys.push_back(member_or_null(element, "clientKey"));
  return keys;
}

// Equal as JSON values and of the same type all the way down: the number 1
// and the number 1.0 differ, which nlohmann's own comparison ignores.
bool same_json(const json& a, const json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_json(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    // With equal sizes, finding each key of a in b is enough; no pass the other way is needed.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !same_json(it.value(), *other)) return false;
    }
    return true;
  }
  return a == b;
}

json without_id(json value) {
  if (value.is_object()) value.erase("id");
  return value;
}

}  // namespace

JsonValue json_value(std::string_view field, std::string_view text) {
  const BulkField* known = bulk_field(field);
  // A field name that is not known is encoded as text.
  switch (known ? known->encoding : Encoding::Text) {
    // The comparison is exact: "1" or "TRUE" gives false.
    case Encoding::Flag: return json(text == "true");
    case Encoding::Id: {
      const auto id = tavo_base::parse_unsigned(text);
      return id ? json(*id) : json(nullptr);
    }
    case Encoding::Json: return parse_json(text);
    case Encoding::IdList: return json(tavo_base::parse_unsigned_list(text));
    default:
      // Text, and the fields whose whole objects have encoders of their own.
      return json(std::string(text));
  }
}

JsonValue set_value(const BulkField& field, const Change& change) {
  switch (field.encoding) {
    case Encoding::Creation: return create_value(change);
    case Encoding::SpecificPrice: return specific_price_value(change);
    case Encoding::Images: return images_value(change);
    case Encoding::Combinations: return combinations_value(change);
    default: return json_value(field.name, change.new_value);
  }
}

JsonValue create_value(const Change& change) {
  if (!change.new_value.empty()) return parse_json(change.new_value);
  return json{{"clientKey", member_or_null(parse_json(change.old_value), "clientKey")}, {"delete", true}};
}

JsonValue specific_price_value(const Change& change) { return create_value(change); }

JsonValue images_value(const Change& change) {
  if (!change.new_value.empty()) return json{{"create", parse_json(change.new_value)}};
  return json{{"delete", client_keys(change.old_value)}};
}

JsonValue combinations_value(const Change& change) {
  json wanted = parse_json(change.new_value);
  // The first element alone decides the form, and an empty array falls through to "create".
  const bool update_form =
      wanted.is_array() && !wanted.empty() && wanted.front().is_object() && wanted.front().contains("id");
  if (update_form) {
    const json before = parse_array(change.old_value);
    json updates = json::array();
    for (const json& element : wanted) {
      const json id = member_or_null(element, "id");
      // Stays null when no old element has this id. Old [{"id":7,"price":1}] and new
      // [{"id":7,"price":2}] give expect {"price":1}, id 7, set {"price":2}.
      json expect = nullptr;
      for (const json& old : before) {
        if (same_json(member_or_null(old, "id"), id)) {
          expect = without_id(old);
          break;
        }
      }
      updates.push_back(json{{"expect", std::move(expect)}, {"id", id}, {"set", without_id(element)}});
    }
    return json{{"update", std::move(updates)}};
  }
  if (!change.new_value.empty()) return json{{"create", std::move(wanted)}};
  return json{{"delete", client_keys(change.old_value)}};
}

}  // namespace tavo_engine
