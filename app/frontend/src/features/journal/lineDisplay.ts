// How a journal line reads in the detail table. Values are the journal's own
// texts (shop texts among them): they are only shortened or relabelled here,
// and the page shows them as text.

import type { JournalLine } from "../../api/types";
import { formatMoney } from "../../format";

export type LineStatus = "ok" | "conflict" | "error" | "pending";

export const LINE_STATUSES: ReadonlyArray<{ status: LineStatus; label: string; look: string }> = [
  { status: "ok", label: "OK", look: "b-ok" },
  { status: "conflict", label: "Conflit", look: "b-warn" },
  { status: "error", label: "Erreur", look: "b-err" },
  { status: "pending", label: "Non envoyée", look: "b-mute" },
];

const FIELD_LABELS: Readonly<Record<string, string>> = {
  price: "Prix HT",
  wholesalePrice: "Achat HT",
  quantity: "Stock",
  active: "Actif",
  categories: "Catégories",
  defaultCategory: "Catégorie par défaut",
  reference: "Référence",
  ean13: "EAN13",
  weight: "Poids",
  manufacturer: "Marque",
  name: "Nom",
  texts: "Textes",
  specificPrice: "Prix spécifique",
  combinations: "Déclinaisons",
  create: "Création",
  groups: "Groupes",
  newsletter: "Newsletter",
  state: "Statut",
  stateQuiet: "Statut (sans e-mail)",
  tracking: "Suivi",
  categoryName: "Nom",
  categoryActive: "Active",
  categoryParent: "Parent",
  categoryPosition: "Ordre",
  categoryCreate: "Création",
  groupName: "Nom du groupe",
  groupReduction: "Réduction",
  groupTaxIncluded: "Prix TTC",
  groupShowPrices: "Prix visibles",
  groupCreate: "Création",
  groupDelete: "Suppression",
  cartRuleDelete: "Suppression",
  visibility: "Visibilité",
  location: "Emplacement",
  width: "Largeur",
  height: "Hauteur",
  depth: "Profondeur",
};

/** The "Champ" column: the field's French label, or its key when it has none. */
export function fieldLabel(field: string): string {
  return Object.hasOwn(FIELD_LABELS, field) ? FIELD_LABELS[field] : field;
}

const MONEY_FIELDS = new Set(["price", "wholesalePrice"]);
const NUMBER = /^\s*[+-]?(\d+(\.\d*)?|\.\d+)\s*$/;
const JSON_CUT = 90;

/**
 * An old or new value as the table shows it: amounts in euros, booleans in
 * French, a JSON document cut to its first 90 characters, "—" for nothing.
 * Characters are counted as code points, so no character is split in two.
 */
export function displayValue(field: string, value: string): string {
  if (value === "") return "—";
  if (MONEY_FIELDS.has(field) && NUMBER.test(value)) return `${formatMoney(value)} €`;
  if (value === "true") return "Oui";
  if (value === "false") return "Non";
  if (value.startsWith("{") || value.startsWith("[")) {
    const characters = Array.from(value);
    if (characters.length > JSON_CUT) return `${characters.slice(0, JSON_CUT).join("")}…`;
  }
  return value;
}

// Keys of objects a plan creates are made above this, out of the range of shop ids.
const CREATED_KEY_FLOOR = 1e15;

/** The "Id" column: the product id, or "—" for the key of an object being created. */
export function shownId(productId: number): string {
  return productId > CREATED_KEY_FLOOR ? "—" : String(productId);
}

export type LineFilter = "all" | LineStatus;

/** How many loaded lines each filter button covers. */
export function lineCounts(lines: JournalLine[]): Record<LineFilter, number> {
  const counts: Record<LineFilter, number> = { all: lines.length, ok: 0, conflict: 0, error: 0, pending: 0 };
  for (const line of lines) {
    if (line.status in counts && line.status !== "all") counts[line.status as LineStatus] += 1;
  }
  return counts;
}

/** The table shows at most this many lines of a filter. */
export const SHOWN_LINES = 1000;

/** The lines a filter shows, the first SHOWN_LINES of them. */
export function shownLines(lines: JournalLine[], filter: LineFilter): JournalLine[] {
  const kept = filter === "all" ? lines : lines.filter((line) => line.status === filter);
  return kept.slice(0, SHOWN_LINES);
}
