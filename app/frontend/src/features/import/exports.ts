// The export tab's rules: the catalogue export's query and columns, and the
// customers and orders files the page builds from their lists.

import type { CustomersList, GridQuery, GridRow, OrdersList } from "../../api/types";
import { daysAgoDate } from "../../format";
import { csvAmount, flatCsvText } from "../../format/csv";
import { ordersCsv } from "../orders/rules";

/** Which products the catalogue export takes. */
export type ProductChoice = "all" | "active" | "inactive";

export const PRODUCT_CHOICES: ReadonlyArray<[ProductChoice, string]> = [
  ["all", "Tous"],
  ["active", "Actifs"],
  ["inactive", "Inactifs"],
];

/** The catalogue's columns as the export file titles them, in file order. */
export const EXPORT_COLUMNS: ReadonlyArray<[keyof GridRow, string]> = [
  ["id", "ID"],
  ["reference", "Référence"],
  ["name", "Nom"],
  ["category", "Catégorie par défaut"],
  ["price", "Prix HT"],
  ["priceTtc", "Prix TTC"],
  ["wholesalePrice", "Prix d'achat HT"],
  ["margin", "Marge %"],
  ["quantity", "Stock"],
  ["ean13", "EAN13"],
  ["active", "Actif"],
];

/** The whole catalogue, or its active or inactive products, by id; a limit of 0 as the export reads every row. */
export function catalogExportQuery(choice: ProductChoice): GridQuery {
  return {
    search: "",
    active: choice === "all" ? null : choice === "active",
    quick: null,
    category: null,
    sort: "id",
    desc: false,
    offset: 0,
    limit: 0,
  };
}

/** The ticked columns in the file's order, whatever order they were ticked in. */
export function exportColumns(ticked: ReadonlySet<string>): string[] {
  return EXPORT_COLUMNS.map(([key]) => key).filter((key) => ticked.has(key));
}

export const CUSTOMERS_HEADER = [
  "ID",
  "Prénom",
  "Nom",
  "E-mail",
  "Société",
  "Groupes",
  "Newsletter",
  "Actif",
  "Commandes",
  "CA TTC",
  "Dernière commande",
  "Client depuis",
];

const yesNo = (value: boolean) => (value ? "oui" : "non");

/** Every customer of the list, one row each, in the file "clients-{today, UTC}.csv". */
export function customersExportFile(list: CustomersList, now: number): { name: string; content: string } {
  const names = new Map(list.groups.map((group) => [group.id, group.name]));
  const rows = list.items.map((customer) => [
    String(customer.id),
    customer.firstname,
    customer.lastname,
    customer.email,
    customer.company,
    customer.groupIds.map((id) => names.get(id) || String(id)).join(", "),
    yesNo(customer.newsletter),
    yesNo(customer.active),
    String(customer.orders),
    csvAmount(customer.spent),
    customer.lastOrder.slice(0, 10),
    customer.since.slice(0, 10),
  ]);
  return { name: `clients-${daysAgoDate(0, now)}.csv`, content: flatCsvText([CUSTOMERS_HEADER, ...rows]) };
}

/** A period both of whose days are set, the first not after the last. */
export function isOrderPeriod(from: string, to: string): boolean {
  return from !== "" && to !== "" && from <= to;
}

/**
 * The orders placed between two days, both included, by id, in the file
 * "commandes-{from}-au-{to}.csv". The list read from `from` on also holds the
 * open orders placed before it: the day of each order decides.
 */
export function ordersExportFile(list: OrdersList, from: string, to: string): { name: string; content: string } {
  const orders = list.items
    .filter((order) => {
      const day = order.date.slice(0, 10);
      return day >= from && day <= to;
    })
    .sort((a, b) => a.id - b.id);
  return { name: `commandes-${from}-au-${to}.csv`, content: ordersCsv(orders, list.states, list.carriers) };
}
