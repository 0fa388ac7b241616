import { describe, expect, test } from "vitest";

import type { CustomerRow } from "../../src/api/types";
import {
  averageBasket,
  birthdayText,
  cardSubtitle,
  readCustomerDetail,
} from "../../src/features/customers/customerDetail";
import {
  buyersCountText,
  buyersCsv,
  buyersCsvName,
  combinationLabels,
  defaultPeriod,
  targetLines,
  type ProductBuyer,
} from "../../src/features/customers/byProduct";
import { editOf, editOutcome, memberCounts, reductionText, NEW_GROUP } from "../../src/features/customers/groups";
import {
  allShownSelected,
  boxState,
  customersCsv,
  filterCustomers,
  CustomerIndex,
  membershipChanges,
  membershipLine,
  membershipRequest,
  nextMembership,
  selectFilteredLabel,
  tallyGroup,
  toggleAllShown,
  MAX_ROWS,
  type CustomerFilter,
  type Membership,
} from "../../src/features/customers/rules";
import type { AdvancedFilter } from "../../src/features/catalogue/filter";

const NOW = Date.parse("2026-03-14T09:30:00Z");

const customer = (id: number, change: Partial<CustomerRow> = {}): CustomerRow => ({
  id,
  firstname: "Jean",
  lastname: "Dupont",
  email: `c${id}@exemple.fr`,
  company: "",
  active: true,
  guest: false,
  newsletter: false,
  defaultGroupId: 3,
  groupIds: [3],
  orders: 1,
  spent: "10.00",
  lastOrder: "2026-03-01 10:00:00",
  since: "2024-01-01 00:00:00",
  ...change,
});

const noFilter: CustomerFilter = { search: "", groupId: null, advanced: { conditions: [], any: false }, view: "all" };
const only = (advanced: AdvancedFilter) => ({ ...noFilter, advanced });

describe("customer filtering", () => {
  const rows = [
    customer(1, { spent: "1234.50", orders: 5, groupIds: [1, 3], newsletter: true }),
    customer(2, { spent: "1234.49", orders: 4, lastOrder: "2025-03-13 23:59:59", company: "Acme" }),
    customer(3, { orders: 0, lastOrder: "", defaultGroupId: 1, groupIds: [1] }),
    customer(4, { orders: 2, lastOrder: "2025-03-14 00:00:00", firstname: "Élodie" }),
  ];
  // One index serves every case, as one loaded list serves every key typed.
  const index = new CustomerIndex(rows);
  const ids = (filter: CustomerFilter) => {
    const fresh = filterCustomers(rows, filter, NOW);
    expect(filterCustomers(index, filter, NOW)).toEqual(fresh);
    return fresh.shown.map((row) => row.id);
  };

  test.each<[string, CustomerFilter, number[]]>([
    ["search in company", { ...noFilter, search: " ACME " }, [2]],
    ["search by id", { ...noFilter, search: "4" }, [4]],
    ["search across accents and case", { ...noFilter, search: "éLO" }, [4]],
    ["a search never spans two fields", { ...noFilter, search: "dupontc1" }, []],
    ["group filter", { ...noFilter, groupId: 1 }, [1, 3]],
    [
      "typed number with a blank and a comma",
      only({ conditions: [{ field: "spent", op: "gte", value: "1 234,5" }], any: false }),
      [1],
    ],
    [
      "groups holds the chosen group",
      only({ conditions: [{ field: "groups", op: "in", value: "1" }], any: false }),
      [1, 3],
    ],
    [
      "default group compared as text",
      only({ conditions: [{ field: "defaultGroup", op: "notIn", value: "3" }], any: false }),
      [3],
    ],
    [
      "no last order never matches a date",
      only({ conditions: [{ field: "lastOrder", op: "before", value: "2030-01-01" }], any: false }),
      [1, 2, 4],
    ],
    [
      "any with one active condition is all",
      only({
        conditions: [
          { field: "orders", op: "gt", value: "4" },
          { field: "email", op: "contains", value: "" },
        ],
        any: true,
      }),
      [1],
    ],
    ["loyal: more than 3 orders", { ...noFilter, view: "loyal" }, [1, 2]],
    // 365 days before 2026-03-14 (UTC) is 2025-03-14: the 13th is dormant, the 14th not.
    ["dormant on UTC dates", { ...noFilter, view: "dormant" }, [2]],
    ["newsletter", { ...noFilter, view: "newsletter" }, [1]],
  ])("%s", (_name, filter, expected) => {
    expect(ids(filter)).toEqual(expected);
  });

  test("each view counts the filtered set", () => {
    expect(filterCustomers(rows, { ...noFilter, groupId: 3 }, NOW).viewCounts).toEqual({
      all: 3,
      loyal: 2,
      dormant: 1,
      newsletter: 1,
    });
  });
});

describe("customer selection", () => {
  const many = Array.from({ length: MAX_ROWS + 5 }, (_, index) => customer(index + 1));
  test("the header box selects at most the first rows drawn, the filtered selection all", () => {
    const boxed = toggleAllShown(many, new Set());
    expect(boxed.size).toBe(MAX_ROWS);
    expect(allShownSelected(many, boxed)).toBe(true);
    expect(toggleAllShown(many, boxed).size).toBe(0);
    expect(selectFilteredLabel(many, boxed)).toBe("Sélectionner les 2\u202f005 clients filtrés");
    expect(selectFilteredLabel(many, new Set(many.map((row) => row.id)))).toBeNull();
    expect(selectFilteredLabel([customer(1)], new Set())).toBe("Sélectionner les 1 client filtré");
  });
});

describe("membership dialog", () => {
  const tally = (n: number, members: number, defaults: number) => ({ n, members, defaults });
  test.each<[string, Membership, ReturnType<typeof tally>, string, number, Membership, string]>([
    // name, choice, tally, box, changes, next choice, line
    ["none in: unchanged", "unchanged", tally(3, 0, 0), "off", 0, "add", "0 / 3"],
    ["some in: mixed", "unchanged", tally(3, 1, 0), "mixed", 0, "add", "1 / 3"],
    ["all in: ticked", "unchanged", tally(3, 3, 0), "on", 0, "remove", "3 / 3"],
    ["adding counts those not in", "add", tally(3, 1, 0), "on", 2, "remove", "+ 2 · 1 déjà"],
    ["removing keeps default groups", "remove", tally(3, 3, 2), "off", 1, "add", "− 1 · 2 par défaut, gardés"],
    [
      "removing from some goes back to unchanged",
      "remove",
      tally(3, 2, 1),
      "off",
      1,
      "unchanged",
      "− 1 · 1 par défaut, gardé",
    ],
    [
      "everyone's default group counts nothing",
      "remove",
      tally(2, 2, 2),
      "off",
      0,
      "add",
      "− 0 · 2 par défaut, gardés · groupe par défaut",
    ],
  ])("%s", (_name, choice, counts, box, changes, next, line) => {
    expect(boxState(choice, counts)).toBe(box);
    expect(membershipChanges(choice, counts)).toBe(changes);
    expect(nextMembership(choice, counts)).toBe(next);
    expect(membershipLine(choice, counts)).toBe(line);
  });

  test("tallies and the request", () => {
    const rows = [customer(1, { groupIds: [1, 3] }), customer(2, { groupIds: [3], defaultGroupId: 3 })];
    expect(tallyGroup(rows, 1)).toEqual({ n: 2, members: 1, defaults: 0 });
    expect(tallyGroup(rows, 3)).toEqual({ n: 2, members: 2, defaults: 2 });
    const choices = new Map<number, Membership>([
      [1, "add"],
      [2, "unchanged"],
      [3, "remove"],
      [5, "add"],
    ]);
    expect(membershipRequest(choices)).toEqual({ add: [1, 5], remove: [3] });
  });
});

describe("customer exports", () => {
  test("quotes separators, quotes and line feeds; two decimals with a comma; CR LF after every row", () => {
    const rows = [
      customer(7, {
        firstname: 'Jean "JD"',
        company: "A;B",
        lastname: "Du\nPont",
        groupIds: [3, 9],
        newsletter: true,
        spent: "1234.5",
        lastOrder: "0000-00-00 00:00:00",
      }),
    ];
    const csv = customersCsv(rows, [{ id: 3, name: "Client" }]);
    expect(csv).toBe(
      "ID;Prénom;Nom;E-mail;Société;Groupes;Newsletter;Commandes;CA TTC;Dernière commande;Client depuis\r\n" +
        '7;"Jean ""JD""";"Du\nPont";c7@exemple.fr;"A;B";Client, 9;oui;1;1234,50;—;01/01/2024\r\n',
    );
  });

  test("buyers: period, labels, targets and file", () => {
    expect(defaultPeriod(NOW)).toEqual({ from: "2025-09-13", to: "2026-03-14" });
    expect(
      combinationLabels({
        reference: "",
        name: "",
        images: [],
        groups: [{ id: 1, name: "Taille", isColor: false, values: [{ id: 10, name: "M", color: "" }] }],
        combinations: [
          {
            id: 5,
            productId: 1,
            reference: "",
            ean13: "",
            priceImpact: "0",
            quantity: 0,
            default: true,
            attributeIds: [10, 99],
            imageIds: [],
          },
        ],
      }),
    ).toEqual([{ id: 5, label: "Taille M · 99" }]);
    const line = (customerId: number): ProductBuyer => ({
      customerId,
      name: `N${customerId}`,
      email: `b${customerId}@x.fr`,
      orders: 1,
      quantity: 2,
      lastOrderId: 9,
      lastOrderReference: "REF",
      lastOrderDate: "2026-01-02 03:04:05",
      productName: "Tasse",
      defaultGroupId: 3,
      newsletter: false,
    });
    const lines = [line(1), line(2), line(3)];
    expect(targetLines(lines, new Set()).length).toBe(3);
    const two = targetLines(lines, new Set([1, 3]));
    expect(buyersCsv(two)).toBe(
      "Client;E-mail;Commandes;Quantité;Dernière commande;Date;Article\r\n" +
        "N1;b1@x.fr;1;2;REF;02/01/2026;Tasse\r\nN3;b3@x.fr;1;2;REF;02/01/2026;Tasse\r\n",
    );
    expect(buyersCountText(3, 2)).toBe("3 clients · 2 sélectionnés");
    expect(buyersCountText(1, 0)).toBe("1 client");
    expect(buyersCsvName({ id: 4, reference: "" })).toBe("clients-4.csv");
  });
});

describe("customer card", () => {
  test("reads loosely and shows the average basket", () => {
    const detail = readCustomerDetail({
      id: 3,
      firstname: "Jean",
      lastname: "Dupont",
      email: "j@d.fr",
      since: "2023-05-06 07:08:09",
      guest: true,
      active: false,
      validOrders: 0,
      totalSpent: "0",
      addresses: [{ alias: "Maison", name: "J D", lines: ["1 rue"] }, "absent"],
    });
    expect(detail.addresses).toHaveLength(1);
    expect(detail.addresses[0].alias).toBe("Maison");
    expect(cardSubtitle(detail)).toBe("j@d.fr · client n° 3 depuis le 06/05/2023 · invité · désactivé");
    expect(averageBasket("0", 0)).toBe("—");
    expect(averageBasket("100", 3)).toBe("33,33");
    expect(birthdayText("0000-00-00")).toBeNull();
    expect(birthdayText("1980-02-29")).toBe("Né(e) le 29/02/1980");
  });
});

describe("groups", () => {
  test("counts, texts, edits and outcomes", () => {
    expect(memberCounts([customer(1, { groupIds: [1, 3] }), customer(2)], 3)).toEqual({ members: 2, defaults: 2 });
    expect(reductionText("12.50")).toBe("12,5 %");
    expect(reductionText("0.00")).toBe("—");
    const create = editOf({ ...NEW_GROUP, name: " Grossistes " });
    expect(create).toEqual({
      kind: "create",
      name: " Grossistes ",
      reduction: "0",
      taxIncluded: true,
      showPrices: true,
    });
    const report = { ok: 1, conflicts: 0, errors: 0, notSent: 0, stopped: null, problems: [] };
    expect(editOutcome({ actionId: 8, label: "", report }, create, " Grossistes ")).toEqual({
      look: "ok",
      text: "Groupe « Grossistes » créé.",
      undoActionId: 8,
    });
    const removal = { kind: "delete" as const, id: 4, replacement: 3 };
    expect(editOutcome({ actionId: 9, label: "", report }, removal, "Pros").undoActionId).toBeNull();
    const conflict = {
      ...report,
      ok: 0,
      conflicts: 1,
      problems: [{ id: 4, status: "conflict", message: null, current: null }],
    };
    expect(editOutcome({ actionId: 9, label: "", report: conflict }, removal, "Pros")).toEqual({
      look: "warn",
      text: "Modifié entre-temps sur la boutique : rechargez.",
      undoActionId: null,
    });
  });
});
