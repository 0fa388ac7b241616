// The customer import planner and its column suggestion.

#include "tavo_import/customers.hpp"

#include <algorithm>
#include <array>
#include <bitset>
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

constexpr std::size_t kRoles = 3;

const std::array<std::initializer_list<std::string_view>, kRoles> kAliases{{
    {"mail", "email", "courriel", "adressemail", "emailclient", "adresseemail"},
    {"group", "groupe", "groups", "groupes", "groupeclient", "groupesclient"},
    {"optin", "abonne", "newsletter", "inscritnewsletter"},
}};

bool all_ascii_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::string bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

const json::Kind& tavo_json_kind(const Diff*) {
  static const json::Record<Diff> kind{"CustomerImportDiff", json::field("field", &Diff::field),
                                       json::field("before", &Diff::before), json::field("after", &Diff::after)};
  return kind;
}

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

std::string_view field_label(CustomerField field) {
  static constexpr std::array<std::string_view, kRoles> kLabels{"E-mail", "Groupes (ajoutés)", "Newsletter"};
  return kLabels[static_cast<std::size_t>(field)];
}

std::string ids_text(std::span<const std::uint64_t> ids) { return tavo_core::categories::ids_to_text(ids); }

std::string norm(std::string_view header) {
  std::string out;
  const std::string lowered = unicode::to_lower(header);
  for (char32_t c : unicode::CodePoints(lowered)) {
    if (c == U'è' || c == U'é' || c == U'ê') c = U'e';
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) out.push_back(static_cast<char>(c));
  }
  return out;
}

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
    out.push_back(chosen);
  }
  return out;
}

Planned plan(const Table& table, const Mapping& mapping, std::span<const Customer> customers,
             std::span<const Group> groups) {
  const auto rows = table.rows();
  std::unordered_map<std::string, const Customer*> by_email;
  for (const Customer& customer : customers)
    by_email.insert_or_assign(unicode::to_lower(unicode::trim(customer.email)), &customer);
  std::unordered_map<std::uint64_t, const std::string*> group_names;
  std::unordered_map<std::string, std::uint64_t> group_ids;
  for (const auto& [id, name] : groups) {
    group_names.try_emplace(id, &name);
    group_ids.try_emplace(unicode::to_lower(unicode::trim(name)), id);
  }
  std::array<std::optional<std::size_t>, kRoles> columns{};
  for (std::size_t column = 0; column < mapping.size(); ++column)
    if (const auto& role = mapping[column]; role && !columns[static_cast<std::size_t>(*role)])
      columns[static_cast<std::size_t>(*role)] = column;
  auto cell = [&](std::size_t row, CustomerField role) -> std::string_view {
    const auto& column = columns[static_cast<std::size_t>(role)];
    const RowView cells = rows[row];
    if (!column || *column >= cells.size()) return {};
    return unicode::trim(cells[*column]);
  };

  Planned out;
  out.lines.reserve(rows.size());
  std::unordered_map<std::string, std::uint64_t> seen;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    Line line{row + 2, unicode::to_lower(cell(row, CustomerField::Email)), "", Action::Error, {}, ""};
    [&] {
      if (line.key.empty()) {
        line.detail = "E-mail vide : ligne non rapprochable";
        return;
      }
      if (auto [first, fresh] = seen.try_emplace(line.key, line.line); !fresh) {
        line.detail = fill_in("E-mail en double (aussi ligne {})", first->second);
        return;
      }
      std::vector<std::uint64_t> added;
      std::string_view rest = cell(row, CustomerField::Groups);
      while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("|,");
        const std::string_view piece = unicode::trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (piece.empty()) continue;
        std::optional<std::uint64_t> id;
        if (all_ascii_digits(piece)) {
          if (auto number = tavo_base::parse_unsigned(piece); number && group_names.contains(*number)) id = number;
        } else if (auto found = group_ids.find(unicode::to_lower(piece)); found != group_ids.end()) {
          id = found->second;
        }
        if (!id) {
          line.detail = fill_in("groupe « {} » inconnu", piece);
          return;
        }
        added.push_back(*id);
      }
      std::optional<bool> newsletter;
      if (const std::string_view flag = cell(row, CustomerField::Newsletter); !flag.empty()) {
        newsletter = parse_bool(flag);
        if (!newsletter) {
          line.detail = fill_in("Newsletter « {} » : oui ou non attendu", flag);
          return;
        }
      }
      auto match = by_email.find(line.key);
      if (match == by_email.end()) {
        line.action = Action::Missing;
        line.detail = "E-mail absent de la boutique (aucun compte n'est créé)";
        return;
      }
      const Customer& customer = *match->second;
      line.name = customer.name;
      std::vector<std::uint64_t> after = customer.groups;
      after.insert(after.end(), added.begin(), added.end());
      std::ranges::sort(after);
      after.erase(std::unique(after.begin(), after.end()), after.end());
      if (after != customer.groups) {
        std::string names;
        for (std::uint64_t id : after) {
          if (std::ranges::find(customer.groups, id) != customer.groups.end()) continue;
          if (!names.empty()) names += " · ";
          auto name = group_names.find(id);
          names += name != group_names.end() ? *name->second : fill_in("n° {}", id);
        }
        line.diffs.push_back(Diff{CustomerField::Groups, "", fill_in("+ {}", names)});
        out.writes.push_back(Write{customer.id, "groups", ids_text(customer.groups), ids_text(after)});
      }
      if (newsletter && *newsletter != customer.newsletter) {
        line.diffs.push_back(Diff{CustomerField::Newsletter, bool_text(customer.newsletter), bool_text(*newsletter)});
        out.writes.push_back(Write{customer.id, "newsletter", bool_text(customer.newsletter), bool_text(*newsletter)});
      }
      if (line.diffs.empty()) {
        line.action = Action::Unchanged;
        line.detail = "—";
      } else {
        line.action = Action::Update;
        line.detail = fill_in("{} champ{}", line.diffs.size(), line.diffs.size() != 1 ? "s" : "");
      }
    }();
    out.counts.add(line.action);
    out.lines.push_back(std::move(line));
  }
  return out;
}

}  // namespace tavo_import::customers
