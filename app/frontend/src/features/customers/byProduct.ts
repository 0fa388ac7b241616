// The customers-by-product tab's rules: the default period, the combination
// labels, the figures and the export of the lines.

import type { CombinationsInfo } from "../../api/types";
import { daysAgoDate, formatInteger, formatLongDate, plural } from "../../format";
import { csvText } from "../../format/csv";

export interface ProductBuyer {
  customerId: number;
  name: string;
  email: string;
  orders: number;
  quantity: number;
  lastOrderId: number;
  lastOrderReference: string;
  lastOrderDate: string;
  productName: string;
  defaultGroupId: number;
  newsletter: boolean;
}

/** The last 182 days, as UTC calendar dates like the shop's order dates. */
export function defaultPeriod(now: number): { from: string; to: string } {
  return { from: daysAgoDate(182, now), to: daysAgoDate(0, now) };
}

/** One label per combination: each value as "{group} {value}" (its id when unlisted), joined by " · ". */
export function combinationLabels(info: CombinationsInfo): Array<{ id: number; label: string }> {
  const values = new Map<number, string>();
  for (const group of info.groups)
    for (const value of group.values) values.set(value.id, `${group.name} ${value.name}`);
  return info.combinations.map((combination) => ({
    id: combination.id,
    label: combination.attributeIds.map((id) => values.get(id) ?? String(id)).join(" · "),
  }));
}

export function buyerFigures(lines: ProductBuyer[]) {
  return {
    customers: lines.length,
    orders: lines.reduce((sum, line) => sum + line.orders, 0),
    quantity: lines.reduce((sum, line) => sum + line.quantity, 0),
    newsletter: lines.filter((line) => line.newsletter).length,
  };
}

export function buyersCountText(count: number, selected: number): string {
  const base = `${formatInteger(count)} client${plural(count)}`;
  return selected > 0 ? `${base} · ${formatInteger(selected)} sélectionné${plural(selected)}` : base;
}

/** The lines a copy, an export or a group change acts on: the selection, else every line. */
export function targetLines(lines: ProductBuyer[], selected: Set<number>): ProductBuyer[] {
  return selected.size > 0 ? lines.filter((line) => selected.has(line.customerId)) : lines;
}

export function buyersCsv(lines: ProductBuyer[]): string {
  return csvText([
    ["Client", "E-mail", "Commandes", "Quantité", "Dernière commande", "Date", "Article"],
    ...lines.map((line) => [
      line.name,
      line.email,
      String(line.orders),
      String(line.quantity),
      line.lastOrderReference,
      formatLongDate(line.lastOrderDate),
      line.productName,
    ]),
  ]);
}

export function buyersCsvName(product: { id: number; reference: string }): string {
  return `clients-${product.reference === "" ? product.id : product.reference}.csv`;
}
