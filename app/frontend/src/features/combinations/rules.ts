// The combination dialogs' rules, kept apart from React: the count line and
// the template of the generation dialog, the grid filter and the operation
// of the bulk dialog.

import type { AttributeGroup, ComboGridRow, ComboOp, ImpactChange, StockMode } from "../../api/types";
import { formatDecimal, plural } from "../../format";

/** An optional minus and digits: the only stocks a combination takes. */
const WHOLE = /^-?\d+$/u;
/** An optional minus, digits and an optional "." part. */
const DECIMAL = /^-?\d+(\.\d+)?$/u;

/** The chosen values of each group, in the order the user chose them. */
export type Chosen = number[];

/** Groups without values are not offered. */
export function shownGroups(groups: AttributeGroup[]): AttributeGroup[] {
  return groups.filter((group) => group.values.length > 0);
}

/** The chosen ids of each group, in the groups' order (groups without a choice left out). */
export function chosenByGroup(
  groups: AttributeGroup[],
  chosen: Chosen,
): Array<{ group: AttributeGroup; ids: number[] }> {
  const out: Array<{ group: AttributeGroup; ids: number[] }> = [];
  for (const group of groups) {
    const ids = chosen.filter((id) => group.values.some((value) => value.id === id));
    if (ids.length > 0) out.push({ group, ids });
  }
  return out;
}

/** "2 × 3 = 6", or "0" when nothing is chosen; the total is returned beside it. */
export function countLine(groups: AttributeGroup[], chosen: Chosen): { text: string; total: number } {
  const counts = chosenByGroup(groups, chosen).map((entry) => entry.ids.length);
  if (counts.length === 0) return { text: "0", total: 0 };
  const total = counts.reduce((a, b) => a * b, 1);
  return { text: `${counts.join(" × ")} = ${total}`, total };
}

/** "{n} nouvelle{s}". */
export function newBadge(drafts: number): string {
  return `${drafts} nouvelle${plural(drafts)}`;
}

/** "{ref}" then "-{Group}" for each group with a chosen value, in the groups' order. */
export function defaultTemplate(groups: AttributeGroup[], chosen: Chosen): string {
  return ["{ref}", ...chosenByGroup(groups, chosen).map((entry) => `{${entry.group.name}}`)].join("-");
}

/** The stock typed, as a number, or null when it is not an optionally negative whole number. */
export function stockOf(text: string): number | null {
  return WHOLE.test(text) ? Number(text) : null;
}

/** What a draft's stock cell accepts as typed: an optional minus and digits. */
export function stockCell(text: string): string {
  const minus = text.startsWith("-") ? "-" : "";
  return minus + text.replace(/\D/gu, "");
}

/** Digits only, at most `max` of them (13 for an EAN13). */
export function digitsOnly(text: string, max = Infinity): string {
  return text.replace(/\D/gu, "").slice(0, max);
}

/**
 * "Taille M · Couleur Rouge" for existing combinations (only "M · Rouge"
 * without the group names); "#id" for a value missing from the groups.
 */
export function attributeLabel(groups: AttributeGroup[], ids: number[], withGroups = true): string {
  return ids
    .map((id) => {
      for (const group of groups) {
        const value = group.values.find((v) => v.id === id);
        if (value) return withGroups ? `${group.name} ${value.name}` : value.name;
      }
      return `#${id}`;
    })
    .join(" · ");
}

/** An amount with two decimals and a decimal comma; empty stays empty. */
export function money2(text: string): string {
  return text === "" ? "" : formatDecimal(text, 2, 2);
}

/** Values of each group used by some row, for the attribute filter. */
export function filterGroups(groups: AttributeGroup[], rows: ComboGridRow[]): AttributeGroup[] {
  const used = new Set(rows.flatMap((row) => row.attributeIds));
  return groups
    .map((group) => ({ ...group, values: group.values.filter((value) => used.has(value.id)) }))
    .filter((group) => group.values.length > 0);
}

/** A row is shown when, for every group with pressed values, it has one of them. */
export function rowShown(groups: AttributeGroup[], pressed: number[], row: ComboGridRow): boolean {
  return groups.every((group) => {
    const active = group.values.filter((value) => pressed.includes(value.id)).map((value) => value.id);
    return active.length === 0 || active.some((id) => row.attributeIds.includes(id));
  });
}

export type OperationKind = "stock" | "impact" | "value" | "default" | "images";

export interface OperationForm {
  kind: OperationKind;
  stockMode: StockMode;
  floorZero: boolean;
  impactChange: ImpactChange;
  valueField: "reference" | "ean13";
  onlyIfEmpty: boolean;
  value: string;
}

export const INITIAL_OPERATION: OperationForm = {
  kind: "stock",
  stockMode: "adjust",
  floorZero: true,
  impactChange: "amount",
  valueField: "reference",
  onlyIfEmpty: false,
  value: "",
};

/** The operation to preview, or null when the value does not read (and for images). */
export function comboOpOf(form: OperationForm): ComboOp | null {
  const value = form.value.trim().replace(",", ".");
  switch (form.kind) {
    case "stock":
      return WHOLE.test(value)
        ? { kind: "stock", mode: form.stockMode, value: Number(value), floorZero: form.floorZero }
        : null;
    case "impact":
      return DECIMAL.test(value) ? { kind: "impact", change: form.impactChange, value } : null;
    case "value":
      return { kind: "value", field: form.valueField, value: form.value.trim(), onlyIfEmpty: form.onlyIfEmpty };
    case "default":
      return { kind: "default" };
    default:
      return null;
  }
}

/** "{n} produit{s} · {m} déclinaisons", and the products left out. */
export function bulkSubtitle(products: number, rows: number | null, simple: number): string {
  const head = `${products} produit${plural(products)} · ${rows === null ? "…" : rows} déclinaisons`;
  if (simple <= 0) return head;
  const s = plural(simple);
  return `${head} · ${simple} produit${s} sans déclinaison ignoré${s}`;
}
