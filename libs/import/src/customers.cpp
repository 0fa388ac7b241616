// The customer import planner and its column suggestion.

#include "tavo_import/customers.hpp"
#include "tavo_base/plural.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <expected>
#include <initializer_list>
#include <unordered_map>
#include "fill.hpp"

#include "tavo_base/parse_unsigned.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_core/categories.hpp"
#include "tavo_import/table.hpp"
#include "tavo_import/values.hpp"

namespace tavo_import::customers {

namespace json = tavo_base::json;
namespace unicode = tavo_base::unicode;
using tavo_import::detail::fill_in;

namespace {

// Size of the tables indexed by a CustomerField cast to a number, so it must grow together with
// that enum.
constexpr std::size_t kRoles = 3;

// Accepted headers for each role, at the index of the field's value. They are compared with the
// output of `norm`, so an alias must hold lower-case ASCII letters and digits only: "Adresse
// e-mail" is found as "adresseemail", and an alias with a space or an accent could not match.
const std::array<std::initializer_list<std::string_view>, kRoles> kAliases{{
    {"mail", "email", "courriel", "adressemail", "emailclient", "adresseemail"},
    {"group", "groupe", "groups", "groupes", "groupeclient", "groupesclient"},
    {"optin", "abonne", "newsletter", "inscritnewsletter"},
}};

std::string bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

// The unnamed pointer only selects the overload and is not read.
const json::Kind& tavo_json_kind(const Diff*) {
  static const json::Record<Diff> kind{"CustomerImportDiff", json::field("field", &Diff::field),
                                       json::field("before", &Diff::before), json::field("after", &Diff::after)};
  return kind;
}

// The names given here are the keys of the JSON object, so renaming one changes what its readers
// receive.
const json::Kind& tavo_json_kind(const Line*) {
  static const json::Record<Line> kind{"CustomerImportLine",
                                       json::field("line", &Line::line),
                                       json::field("key", &Line::key),
                                       json::field("name", &Line::name),
                                       json::field("action", &Line::action),
                                       json::field("diffs", &Line::diffs),
                                       json::field("detail", &Line::detail)};
  return kind;
}

// The labels stand in the order of the enum, because the field's value is the index; a value
// outside the enum would read past the array.
std::string_view field_label(CustomerField field) {
  static constexpr std::array<std::string_view, kRoles> kLabels{"E-mail", "Groupes (ajoutés)", "Newsletter"};
  return kLabels[static_cast<std::size_t>(field)];
}

std::string ids_text(std::span<const std::uint64_t> ids) { return tavo_core::categories::ids_to_text(ids); }

// Reduces a header to the form used in `kAliases`. The letters è, é and ê become e; whatever is
// still not an ASCII letter or digit is dropped, not converted: "Abonné ?" gives "abonne", while
// "Reçu" gives "reu".
std::string norm(std::string_view header) {
  std::string out;
  const std::string lowered = unicode::to_lower(header);
  for (char32_t c : unicode::CodePoints(lowered)) {
    if (c == U'è' || c == U'é' || c == U'ê') c = U'e';
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) out.push_back(static_cast<char>(c));
  }
  return out;
}

// Returns one entry per header, in the same order, so an index in the mapping is a column
// position. A role goes to the first header that matches it: with "E-mail" then "Courriel", the
// first column gets Email and the second gets no role.
Mapping suggest(const std::vector<std::string>& headers) {
  Mapping out;
  std::bitset<kRoles> taken;
  for (const std::string& header : headers) {
    const std::string h = norm(header);
    std::optional<CustomerField> chosen;
    for (std::size_t role = 0; role < kRoles && !chosen; ++role)
      if (!taken[role] && std::ranges::find(kAliases[role], h) != kAliases[role].end()) {
        taken.set(role);
        chosen = static_cast<CustomerField>(role);
      }
    // Pushed even when no role was found; skipping it would shift the columns that follow.
    out.push_back(chosen);
  }
  return out;
}

namespace {

// One `plan` call: the indexes, then each row in file order.
class CustomerPlanner {
 public:
  // The indexes keep pointers into `customers` and `groups`, and `rows_` refers to the table, so
  // these must outlive the planner.
  CustomerPlanner(const Table& table, const Mapping& mapping, std::span<const Customer> customers,
                  std::span<const Group> groups)
      : rows_(table.rows()) {
    // When two customers share an e-mail after trimming and lower-casing, the later one replaces
    // the earlier.
    for (const Customer& customer : customers)
      by_email_.insert_or_assign(unicode::to_lower(unicode::trim(customer.email)), &customer);
    // When two groups share a name, the first one keeps it; the others can still be named by their
    // id.
    for (const auto& [id, name] : groups) {
      group_names_.try_emplace(id, &name);
      group_ids_.try_emplace(unicode::to_lower(unicode::trim(name)), id);
    }
    // A mapping may give one role to several columns: the leftmost is read and the others are
    // ignored.
    for (std::size_t column = 0; column < mapping.size(); ++column)
      if (const auto& role = mapping[column]; role && !columns_[static_cast<std::size_t>(*role)])
        columns_[static_cast<std::size_t>(*role)] = column;
  }

  // Moves the result out at the end, so it can be called only once on a planner.
  Planned run() {
    out_.lines.reserve(rows_.size());
    for (std::size_t row = 0; row < rows_.size(); ++row) {
      Line line{row + 2, unicode::to_lower(cell(row, CustomerField::Email)), "", Action::Error, {}, ""};
      plan_row(row, line);
      // Counted after `plan_row`, once the action is final.
      out_.counts.add(line.action);
      out_.lines.push_back(std::move(line));
    }
    return std::move(out_);
  }

 private:
  // Gives the empty text both for a role without a column and for a row too short to reach it, so
  // callers treat the two like an empty cell.
  std::string_view cell(std::size_t row, CustomerField role) const {
    const auto& column = columns_[static_cast<std::size_t>(role)];
    const RowView cells = rows_[row];
    if (!column.has_value() || column.value() >= cells.size()) return {};
    return unicode::trim(cells[column.value()]);
  }

  // A piece made of digits is read as an id and does not fall back to the names: a group called
  // "2024" is found by its name only if the piece is not purely digits, so it must be given by its
  // id.
  std::optional<std::uint64_t> group_id(std::string_view piece) const {
    if (tavo_import::detail::ascii_digits(piece)) {
      auto number = tavo_base::parse_unsigned(piece);
      if (number.has_value() && group_names_.contains(number.value())) return number;
      return std::nullopt;
    }
    auto found = group_ids_.find(unicode::to_lower(piece));
    if (found == group_ids_.end()) return std::nullopt;
    return found->second;
  }

  // The groups the cell names, in order, or the message of the first unknown one.
  std::expected<std::vector<std::uint64_t>, std::string> groups_of(std::string_view rest) const {
    // Ids keep the order of the cell and may repeat; `compare` removes the duplicates. Both "|"
    // and "," separate, so a group whose name holds one of them can only be given by id. Empty
    // pieces are skipped: "VIP||Pro," names two groups.
    std::vector<std::uint64_t> ids;
    while (!rest.empty()) {
      const std::size_t end = rest.find_first_of("|,");
      const std::string_view piece = unicode::trim(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      if (piece.empty()) continue;
      auto id = group_id(piece);
      if (!id.has_value()) return std::unexpected(fill_in("groupe « {} » inconnu", piece));
      ids.push_back(id.value());
    }
    return ids;
  }

  // Names what `after` has beyond `before`, in the order of `after`, which `compare` has sorted by
  // id.
  std::string added_names(const std::vector<std::uint64_t>& before, const std::vector<std::uint64_t>& after) const {
    std::string names;
    for (std::uint64_t id : after) {
      if (std::ranges::find(before, id) != before.end()) continue;
      if (!names.empty()) names += " · ";
      auto name = group_names_.find(id);
      names += name != group_names_.end() ? *name->second : fill_in("n° {}", id);
    }
    return names;
  }

  // The checks run in order and the first failure gives the message. The shop is searched last, so
  // a row with an unknown group is an error even if its e-mail is absent from the shop.
  void plan_row(std::size_t row, Line& line) {
    if (line.key.empty()) {
      line.detail = "E-mail vide : ligne non rapprochable";
      return;
    }
    // The e-mail is recorded before the other checks, so a second row with it is refused even when
    // the first one failed.
    if (auto [first, fresh] = seen_.try_emplace(line.key, line.line); !fresh) {
      line.detail = fill_in("E-mail en double (aussi ligne {})", first->second);
      return;
    }
    auto added = groups_of(cell(row, CustomerField::Groups));
    if (!added) {
      line.detail = std::move(added.error());
      return;
    }
    // Stays empty for an empty cell, which means "leave as it is". `parse_bool` must not see that
    // cell, since it reads the empty text as false and the customer would lose the newsletter.
    std::optional<bool> newsletter;
    if (const std::string_view flag = cell(row, CustomerField::Newsletter); !flag.empty()) {
      newsletter = parse_bool(flag);
      if (!newsletter.has_value()) {
        line.detail = fill_in("Newsletter « {} » : oui ou non attendu", flag);
        return;
      }
    }
    auto match = by_email_.find(line.key);
    if (match == by_email_.end()) {
      line.action = Action::Missing;
      line.detail = "E-mail absent de la boutique (aucun compte n'est créé)";
      return;
    }
    compare(*match->second, *added, newsletter, line);
  }

  // Groups are only added, never removed.
  void compare(const Customer& customer, const std::vector<std::uint64_t>& added, std::optional<bool> newsletter,
               Line& line) {
    line.name = customer.name;
    std::vector<std::uint64_t> after = customer.groups;
    after.insert(after.end(), added.begin(), added.end());
    // Sorting and removing duplicates makes the comparison below work, provided `customer.groups`
    // is itself sorted and without duplicates: {3, 5} plus {5, 2} gives {2, 3, 5}, a change, while
    // {3, 5} plus {5} gives {3, 5}, none.
    std::ranges::sort(after);
    after.erase(std::unique(after.begin(), after.end()), after.end());
    if (after != customer.groups) {
      line.diffs.push_back(Diff{CustomerField::Groups, "", fill_in("+ {}", added_names(customer.groups, after))});
      // The diff shows only the additions, but the write carries the full lists before and after.
      out_.writes.push_back(Write{customer.id, "groups", ids_text(customer.groups), ids_text(after)});
    }
    if (newsletter.has_value() && newsletter.value() != customer.newsletter) {
      const std::string before = bool_text(customer.newsletter);
      const std::string wanted = bool_text(newsletter.value());
      line.diffs.push_back(Diff{CustomerField::Newsletter, before, wanted});
      out_.writes.push_back(Write{customer.id, "newsletter", before, wanted});
    }
    if (line.diffs.empty()) {
      line.action = Action::Unchanged;
      line.detail = "—";
      return;
    }
    line.action = Action::Update;
    line.detail =
        fill_in("{} champ{}", line.diffs.size(), tavo_base::plural(line.diffs.size(), tavo_base::Zero::Plural));
  }

  const Table::Rows rows_;
  // Keys are trimmed and lower-cased like `Line::key`, otherwise the lookup in `plan_row` would
  // miss.
  std::unordered_map<std::string, const Customer*> by_email_;
  std::unordered_map<std::uint64_t, const std::string*> group_names_;
  std::unordered_map<std::string, std::uint64_t> group_ids_;
  std::array<std::optional<std::size_t>, kRoles> columns_{};
  // From an e-mail to the first line that holds it, quoted in the duplicate message.
  std::unordered_map<std::string, std::uint64_t> seen_;
  Planned out_;
};

}  // namespace

// Builds a new planner for each call, so nothing seen in one file affects the next.
Planned plan(const Table& table, const Mapping& mapping, std::span<const Customer> customers,
             std::span<const Group> groups) {
  return CustomerPlanner(table, mapping, customers, groups).run();
}

}  // namespace tavo_import::customers
