import { describe, expect, it } from "vitest";

import type { CustomerRow, CustomersList, OrderRow, OrdersList } from "../../src/api/types";
import {
  EXPORT_COLUMNS,
  catalogExportQuery,
  customersExportFile,
  exportColumns,
  isOrderPeriod,
  ordersExportFile,
} from "../../src/features/import/exports";
import { orderRow } from "./rows";

function customer(id: number, change: Partial<CustomerRow> = {}): CustomerRow {
  return {
    id,
    firstname: "Jean",
    lastname: "Dupont",
    email: `c${id}@example.fr`,
    company: "",
    active: true,
    guest: false,
    newsletter: false,
    defaultGroupId: 3,
    groupIds: [3],
    orders: 0,
    spent: "0",
    lastOrder: "",
    since: "2024-02-01 09:00:00",
    ...change,
  };
}

describe("catalogue export", () => {
  it.each([
    ["all", null],
    ["active", true],
    ["inactive", false],
  ] as const)("%s products: active %j, every row by id", (choice, active) => {
    expect(catalogExportQuery(choice)).toEqual({
      search: "",
      active,
      quick: null,
      category: null,
      sort: "id",
      desc: false,
      offset: 0,
      limit: 0,
    });
  });

  it("sends the ticked columns in the file's order, whatever the order they were ticked in", () => {
    expect(exportColumns(new Set(["active", "margin", "id"]))).toEqual(["id", "margin", "active"]);
    expect(exportColumns(new Set(EXPORT_COLUMNS.map(([key]) => key)))).toEqual([
      "id",
      "reference",
      "name",
      "category",
      "price",
      "priceTtc",
      "wholesalePrice",
      "margin",
      "quantity",
      "ean13",
      "active",
    ]);
    expect(exportColumns(new Set())).toEqual([]);
  });
});

describe("customers export", () => {
  const list: CustomersList = {
    items: [
      customer(1, {
        company: "Dupont; Fils",
        groupIds: [3, 5, 9, 7],
        newsletter: true,
        orders: 4,
        spent: "1234.5",
        lastOrder: "2026-03-12 10:11:12",
      }),
      customer(2, { firstname: 'Anne "Nanou"', lastname: "Le\r\nGall", active: false, spent: "", since: "" }),
    ],
    groups: [
      { id: 3, name: "Client" },
      { id: 5, name: "VIP « Or »" },
      { id: 7, name: "" },
    ],
    cachedAt: null,
  };

  it("names the file after today's UTC date", () => {
    // 23:30 UTC on 14 March is already 15 March in Paris: the UTC day counts.
    expect(customersExportFile(list, Date.UTC(2026, 2, 14, 23, 30)).name).toBe("clients-2026-03-14.csv");
  });

  it("writes one flat row per customer, CR LF after each, the last included", () => {
    const { content } = customersExportFile(list, Date.UTC(2026, 2, 14));
    expect(content.split("\r\n")).toEqual([
      "ID;Prénom;Nom;E-mail;Société;Groupes;Newsletter;Actif;Commandes;CA TTC;Dernière commande;Client depuis",
      '1;Jean;Dupont;c1@example.fr;"Dupont; Fils";Client, VIP « Or », 9, 7;oui;oui;4;1234,50;2026-03-12;2024-02-01',
      '2;"Anne ""Nanou""";Le Gall;c2@example.fr;;Client;non;non;0;;;',
      "",
    ]);
  });
});

describe("orders export", () => {
  const order = (id: number, date: string, change: Partial<OrderRow> = {}) => orderRow(id, { date, ...change });
  const list: OrdersList = {
    // As "orders_list" answers from 1 March: newest first, with the open
    // orders placed earlier.
    items: [
      order(9, "2024-04-01 00:00:00"),
      order(8, "2024-03-31 23:59:59", { stateId: 7, carrierId: 5, hasInvoice: true, tracking: "6A1" }),
      order(3, "2024-03-01 00:00:00", { totalPaid: "1234.5" }),
      order(2, "2024-02-28 18:00:00"),
    ],
    states: [
      {
        id: 2,
        name: "Paiement accepté",
        color: "",
        paid: true,
        shipped: false,
        delivery: false,
        sendEmail: false,
        closed: false,
      },
    ],
    carriers: [{ id: 1, name: "Colissimo" }],
    station: "",
    cachedAt: null,
  };

  it("keeps the orders of the period's days, both included, by id, and names the file after them", () => {
    const file = ordersExportFile(list, "2024-03-01", "2024-03-31");
    expect(file.name).toBe("commandes-2024-03-01-au-2024-03-31.csv");
    expect(file.content.split("\r\n")).toEqual([
      "N°;Référence;Date;Client;E-mail;Pays;Articles;Total TTC;Paiement;Statut;Transporteur;Suivi;Facture",
      "3;REF3;2024-03-01 00:00:00;Marie Dupont;marie@example.fr;France;1;1234,50;Carte;Paiement accepté;Colissimo;;non",
      "8;REF8;2024-03-31 23:59:59;Marie Dupont;marie@example.fr;France;1;10,50;Carte;7;;6A1;oui",
      "",
    ]);
  });

  it.each([
    ["2024-03-01", "2024-03-31", true],
    ["2024-03-31", "2024-03-31", true],
    ["2024-04-01", "2024-03-31", false],
    ["", "2024-03-31", false],
    ["2024-03-01", "", false],
  ])("from %j to %j can be exported: %j", (from, to, expected) => {
    expect(isOrderPeriod(from, to)).toBe(expected);
  });
});
