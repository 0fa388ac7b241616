// The product card's rules, apart from React: its tabs, the general form
// (what counts as modified, the edits it sends), the messages after a change
// and the texts of the history and texts tabs.

import type { ApplyResult, CellEdit, CellsPreview, ProductDetail } from "../../api/types";

export type CardTab = "general" | "combinations" | "texts" | "history";

/** The tabs in the order shown; each tab's body is chosen by its key. */
export const CARD_TABS: ReadonlyArray<{ key: CardTab; label: string }> = [
  { key: "general", label: "Général" },
  { key: "combinations", label: "Déclinaisons" },
  { key: "texts", label: "Textes" },
  { key: "history", label: "Historique" },
];

/** "Historique", then " · " and the number of lines when there are some. */
export function tabLabel(tab: { key: CardTab; label: string }, historyLines: number): string {
  return tab.key === "history" && historyLines > 0 ? `${tab.label} · ${historyLines}` : tab.label;
}

export type CardColumn = "name" | "reference" | "ean13" | "price" | "priceTtc" | "wholesalePrice" | "quantity";

export const CARD_FIELDS: ReadonlyArray<{ column: CardColumn; label: string; numeric: boolean }> = [
  { column: "name", label: "Nom", numeric: false },
  { column: "reference", label: "Référence", numeric: false },
  { column: "ean13", label: "EAN13", numeric: false },
  { column: "price", label: "Prix HT", numeric: true },
  { column: "priceTtc", label: "Prix TTC", numeric: true },
  { column: "wholesalePrice", label: "Prix d'achat HT", numeric: true },
  { column: "quantity", label: "Stock", numeric: true },
];

export type FormValues = Record<CardColumn, string>;

const frenchPlain = new Intl.NumberFormat("fr-FR", { maximumFractionDigits: 6, useGrouping: false });

/** A number as the form shows it: French notation, no grouping, at most six decimals ("12,5"). */
export function formNumber(value: string | number): string {
  const number = Number(value);
  return Number.isFinite(number) ? frenchPlain.format(number) : String(value);
}

export function formFromDetail(detail: ProductDetail): FormValues {
  const values = {} as FormValues;
  for (const { column, numeric } of CARD_FIELDS) {
    values[column] = numeric ? formNumber(detail[column]) : String(detail[column]);
  }
  return values;
}

/** A typed number as the form compares it: blanks removed, "," read as "."; NaN when it is none. */
function typedNumber(text: string): number {
  const cleaned = text.replace(/\s/gu, "").replace(",", ".");
  return cleaned === "" ? Number.NaN : Number(cleaned);
}

export function isModified(column: CardColumn, text: string, detail: ProductDetail): boolean {
  const field = CARD_FIELDS.find((candidate) => candidate.column === column);
  if (field?.numeric) return typedNumber(text) !== Number(detail[column]);
  return text.trim() !== String(detail[column]);
}

/** One edit per modified field, its trimmed text as typed (a French decimal comma is fine). */
export function modifiedEdits(detail: ProductDetail, values: FormValues): CellEdit[] {
  return CARD_FIELDS.filter(({ column }) => isModified(column, values[column], detail)).map(({ column }) => ({
    id: detail.id,
    column,
    value: values[column].trim(),
  }));
}

export function saveLabel(modified: number): string {
  return modified > 0 ? `Enregistrer (${modified})` : "Enregistrer";
}

/** The first refused cell as the error banner shows it: "ean13 : …". */
export function cellError(preview: CellsPreview): string | null {
  const refused = preview.lines.find((line) => line.error !== null);
  return refused ? `${refused.column} : ${refused.error}` : null;
}

/** What a change came to: nothing to apply, or the apply's result. */
export type ChangeOutcome = { kind: "nothing" } | { kind: "applied"; result: ApplyResult };

export interface CardMessage {
  text: string;
  good: boolean;
  /** The action "Annuler" undoes, when offered. */
  undo: number | null;
}

/**
 * The message after a change: "Aucun changement.", the shop's problem (no
 * undo: what the shop holds is not what was planned), or the success text
 * with an undo offer when `offerUndo`.
 */
export function outcomeMessage(outcome: ChangeOutcome, success: string, offerUndo: boolean): CardMessage {
  if (outcome.kind === "nothing") return { text: "Aucun changement.", good: true, undo: null };
  const { report, actionId } = outcome.result;
  if (report.problems.length > 0 || report.conflicts > 0 || report.errors > 0) {
    return { text: report.problems[0]?.message || "Modifié entre-temps sur la boutique.", good: false, undo: null };
  }
  return { text: success, good: true, undo: offerUndo ? actionId : null };
}

const STATUS_LABELS: Readonly<Record<string, string>> = {
  ok: "OK",
  conflict: "Conflit",
  error: "Erreur",
  pending: "Non envoyé",
};

export function historyStatus(status: string): string {
  return Object.hasOwn(STATUS_LABELS, status) ? STATUS_LABELS[status] : status;
}

const CUT = 60;

/** A journal value cut to 60 characters followed by "…" (whole characters, never half of one). */
export function cutValue(value: string): string {
  const characters = Array.from(value);
  return characters.length > CUT ? `${characters.slice(0, CUT).join("")}…` : value;
}

const ENTITIES: Readonly<Record<string, string>> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0" };

function entity(whole: string, name: string): string {
  if (!name.startsWith("#")) return ENTITIES[name.toLowerCase()] ?? whole;
  const hex = name[1] === "x" || name[1] === "X";
  const code = parseInt(name.slice(hex ? 2 : 1), hex ? 16 : 10);
  return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
}

/** The text a short description's HTML reads as: tags dropped, entities decoded, blanks folded. */
export function plainText(html: string): string {
  return html
    .replace(/<[^>]*>/gu, " ")
    .replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/giu, entity)
    .replace(/\s+/gu, " ")
    .trim();
}

/** The count a meta text shows beside it: "12/70". */
export function lengthOf(text: string, limit: number): string {
  return `${Array.from(text).length}/${limit}`;
}
