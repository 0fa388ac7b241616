#include "tavo_import/customers.hpp"

#include <gtest/gtest.h>

#include "tavo_import/table.hpp"

namespace {

using namespace tavo_import::customers;
using tavo_import::Table;

const std::vector<Customer> kCustomers{
    {"jean.dupont@example.fr", "Jean Dupont", {3, 5}, 11, false},
    {"marie@example.fr", "Marie", {3}, 12, true},
};
// The names are chosen for lookup: one holds blanks at both ends, and 2024 is an id that looks
// like a year.
const std::vector<Group> kGroups{{3, "Clients"}, {4, "VIP « Or »"}, {5, "Grossistes"}, {7, " VIP "}, {2024, "Club"}};

Planned run(const std::vector<std::vector<std::string>>& rows,
            Mapping mapping = {CustomerField::Email, CustomerField::Groups, CustomerField::Newsletter}) {
  const Table table = Table::make({"E-mail", "Groupes", "Abonné"}, rows);
  return plan(table, mapping, kCustomers, kGroups);
}

TEST(CustomerImport, GroupsAndNewsletter) {
  // The cell adds groups and removes none: 3 is already held, 4 is new, and 5 stays although the
  // cell leaves it out. The diff shows the added name, while the write carries the full list
  // before and after.
  const Planned p = run({{"JEAN.DUPONT@example.fr ", "VIP « Or » | 3", "oui"}});
  ASSERT_EQ(p.lines.size(), 1u);
  const Line& line = p.lines[0];
  EXPECT_EQ(line.key, "jean.dupont@example.fr");
  EXPECT_EQ(line.name, "Jean Dupont");
  EXPECT_EQ(line.action, Action::Update);
  EXPECT_EQ(line.detail, "2 champs");
  EXPECT_EQ(line.diffs, (std::vector<Diff>{{CustomerField::Groups, "", "+ VIP « Or »"},
                                           {CustomerField::Newsletter, "false", "true"}}));
  EXPECT_EQ(p.writes, (std::vector<Write>{{11, "groups", "3,5", "3,4,5"}, {11, "newsletter", "false", "true"}}));
}

TEST(CustomerImport, LineOutcomes) {
  const Planned p = run({
      {"", "", ""},
      {"marie@example.fr", "inconnu", ""},
      {"MARIE@example.fr", "", "non"},
      {"jean.dupont@example.fr", "007, ,vip|Clients", "peut-être"},
      {"absent@example.fr", "", ""},
      {"absent2@example.fr", "", "oui!"},
      {"x@example.fr", "2024", ""},
      {"y@example.fr", "99999999999999999999999", ""},
  });
  EXPECT_EQ(p.lines[0].detail, "E-mail vide : ligne non rapprochable");
  EXPECT_EQ(p.lines[1].detail, "groupe « inconnu » inconnu");
  // A refused row still claims its e-mail.
  EXPECT_EQ(p.lines[2].detail, "E-mail en double (aussi ligne 3)");
  EXPECT_EQ(p.lines[3].detail, "Newsletter « peut-être » : oui ou non attendu");
  EXPECT_EQ(p.lines[4].action, Action::Missing);
  // A cell that cannot be read outranks a missing customer: absent@ is Missing, but absent2@ is an
  // Error because of its "oui!".
  EXPECT_EQ(p.lines[4].detail, "E-mail absent de la boutique (aucun compte n'est créé)");
  EXPECT_EQ(p.lines[5].detail, "Newsletter « oui! » : oui ou non attendu");
  EXPECT_EQ(p.lines[6].action, Action::Missing);
  EXPECT_EQ(p.lines[7].detail, "groupe « 99999999999999999999999 » inconnu");
  EXPECT_EQ(p.counts, (Counts{0, 0, 0, 2, 6}));
  EXPECT_TRUE(p.writes.empty());

  // "Clients" and "3" name the same group, which Marie already has. "007" is read as id 7, whose
  // name is shown with its own blanks, hence the two spaces after the plus sign.
  const Planned same = run({{"marie@example.fr", "Clients, 3", "oui"}, {"jean.dupont@example.fr", "007", "non"}});
  EXPECT_EQ(same.lines[0].action, Action::Unchanged);
  EXPECT_EQ(same.lines[0].detail, "—");
  EXPECT_EQ(same.lines[1].detail, "1 champ");
  EXPECT_EQ(same.lines[1].diffs, (std::vector<Diff>{{CustomerField::Groups, "", "+  VIP "}}));
}

TEST(CustomerImport, NoEmailColumnLeavesEveryRowUnmatched) {
  const Planned p = run({{"jean.dupont@example.fr", "3", ""}}, {std::nullopt, CustomerField::Groups, std::nullopt});
  EXPECT_EQ(p.lines[0].detail, "E-mail vide : ligne non rapprochable");
}

TEST(CustomerImport, Suggest) {
  EXPECT_EQ(suggest({"E-mail", "Courriel", "Groupe client", "Abonné"}),
            (Mapping{CustomerField::Email, std::nullopt, CustomerField::Groups, CustomerField::Newsletter}));
  EXPECT_EQ(norm("Adresse e-mail"), "adresseemail");
  EXPECT_EQ(norm("Opt-in"), "optin");
  // The singular "Groupe client" is recognised above; this plural is not.
  EXPECT_EQ(suggest({"Groupes clients"}), (Mapping{std::nullopt}));
  EXPECT_EQ(ids_text({}), "");
  const std::vector<std::uint64_t> ids{3, 5, 12};
  EXPECT_EQ(ids_text(ids), "3,5,12");
}

}  // namespace
