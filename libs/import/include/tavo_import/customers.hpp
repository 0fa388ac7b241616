#pragma once
// The customer import: rows matched to shop customers by e-mail add groups
// and set the newsletter flag. Never creates a customer nor removes a group.
// Pure: every problem is reported on its line.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tavo_import/customer_field.hpp"
#include "tavo_import/plan.hpp"

namespace tavo_import {
class Table;
}

namespace tavo_import::customers {

using plan::Action;
using plan::Counts;

struct Customer {
  std::string email;
  std::string name;                   // first and last name, trimmed
  std::vector<std::uint64_t> groups;  // ascending
  std::uint64_t id = 0;
  bool newsletter = false;
};

struct Diff {
  CustomerField field = CustomerField::Groups;
  std::string before;
  std::string after;
  bool operator==(const Diff&) const = default;
};
const tavo_base::json::Kind& tavo_json_kind(const Diff*);

struct Line {
  std::uint64_t line = 0;
  std::string key;  // the e-mail, trimmed and lowercased
  std::string name;
  Action action = Action::Error;
  std::vector<Diff> diffs;
  std::string detail;
};
const tavo_base::json::Kind& tavo_json_kind(const Line*);

struct Write {
  std::uint64_t id = 0;
  std::string field;  // "groups" or "newsletter"
  std::string before;
  std::string after;
  bool operator==(const Write&) const = default;
};

struct Planned {
  std::vector<Line> lines;
  Counts counts;
  std::vector<Write> writes;
};

using Mapping = std::vector<std::optional<CustomerField>>;
using Group = std::pair<std::uint64_t, std::string>;  // id, name

Planned plan(const Table& table, const Mapping& mapping, std::span<const Customer> customers,
             std::span<const Group> groups);

std::string norm(std::string_view header);
Mapping suggest(const std::vector<std::string>& headers);
// "3,5,12"; the empty list gives "".
std::string ids_text(std::span<const std::uint64_t> ids);
// "E-mail", "Groupes (ajoutés)", "Newsletter".
std::string_view field_label(CustomerField field);

}  // namespace tavo_import::customers
