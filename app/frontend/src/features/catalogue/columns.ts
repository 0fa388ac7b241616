// The catalogue's column table and the user's column layout: which columns
// are shown, in which order and at which width.

import type { GridRow } from "../../api/types";

export type ColumnKind = "image" | "int" | "text" | "money" | "percent" | "bool";

export type ColumnId = keyof GridRow;

export interface ColumnDef {
  id: ColumnId;
  /** Header title; the image column has none. */
  title: string;
  /** Label in the column menu. */
  menuLabel: string;
  width: number;
  sortable: boolean;
  kind: ColumnKind;
}

function column(id: ColumnId, title: string, width: number, kind: ColumnKind, sortable = true): ColumnDef {
  return { id, title, menuLabel: title, width, sortable, kind };
}

export const COLUMNS: readonly ColumnDef[] = [
  { ...column("imageId", "", 44, "image", false), menuLabel: "Photo" },
  column("id", "ID", 70, "int"),
  column("reference", "Référence", 130, "text"),
  column("name", "Nom", 280, "text"),
  column("category", "Catégorie par défaut", 170, "text"),
  column("price", "Prix HT", 95, "money"),
  column("priceTtc", "Prix TTC", 95, "money"),
  column("wholesalePrice", "Achat HT", 95, "money"),
  column("margin", "Marge", 80, "percent"),
  column("quantity", "Stock", 75, "int"),
  column("ean13", "EAN13", 135, "text"),
  column("active", "Actif", 70, "bool"),
];

const BY_ID = new Map<string, ColumnDef>(COLUMNS.map((c) => [c.id, c]));

export function columnDef(id: string): ColumnDef | undefined {
  return BY_ID.get(id);
}

/** Columns that take pasted or filled values (through a cell edit preview). */
export const EDITABLE_COLUMNS: ReadonlySet<string> = new Set([
  "reference",
  "name",
  "price",
  "priceTtc",
  "wholesalePrice",
  "quantity",
  "ean13",
  "active",
]);

/** One column of the layout, in display order. */
export interface ColumnLayoutEntry {
  id: string;
  width: number;
  /** Present once the column was hidden or shown from the menu. */
  hidden?: boolean;
}

export type ColumnLayout = ColumnLayoutEntry[];

export function defaultLayout(): ColumnLayout {
  return COLUMNS.map((c) => ({ id: c.id, width: c.width }));
}

/**
 * A stored layout made to fit the column table: its known columns in their
 * stored order, then the table's missing columns at their default width.
 */
export function mergeLayout(stored: unknown): ColumnLayout {
  const merged: ColumnLayout = [];
  const seen = new Set<string>();
  if (Array.isArray(stored)) {
    for (const item of stored) {
      if (item === null || typeof item !== "object") continue;
      const { id, width, hidden } = item as Record<string, unknown>;
      if (typeof id !== "string" || !BY_ID.has(id) || seen.has(id)) continue;
      seen.add(id);
      const entry: ColumnLayoutEntry = {
        id,
        width:
          typeof width === "number" && Number.isFinite(width) && width > 0 ? Math.round(width) : BY_ID.get(id)!.width,
      };
      if (typeof hidden === "boolean") entry.hidden = hidden;
      merged.push(entry);
    }
  }
  for (const c of COLUMNS) if (!seen.has(c.id)) merged.push({ id: c.id, width: c.width });
  return merged;
}

export function shownColumns(layout: ColumnLayout): ColumnLayoutEntry[] {
  return layout.filter((entry) => !entry.hidden);
}

/** The layout with a column hidden or shown; null when that would hide the last shown column. */
export function setColumnHidden(layout: ColumnLayout, id: string, hidden: boolean): ColumnLayout | null {
  if (hidden && shownColumns(layout).every((entry) => entry.id === id)) return null;
  return layout.map((entry) => (entry.id === id ? { ...entry, hidden } : entry));
}

export function resizeColumn(layout: ColumnLayout, id: string, width: number): ColumnLayout {
  return layout.map((entry) => (entry.id === id ? { ...entry, width: Math.round(width) } : entry));
}

/**
 * Moves the shown column at `from` to `to` (indexes among the shown columns).
 * Hidden columns keep their places; the shown ones fill the other places in
 * their new order.
 */
export function moveShownColumn(layout: ColumnLayout, from: number, to: number): ColumnLayout {
  const shown = shownColumns(layout);
  if (from < 0 || from >= shown.length || to < 0 || to >= shown.length || from === to) return layout;
  const [moved] = shown.splice(from, 1);
  shown.splice(to, 0, moved);
  let next = 0;
  return layout.map((entry) => (entry.hidden ? entry : shown[next++]));
}

export function sameLayout(a: ColumnLayout, b: ColumnLayout): boolean {
  return (
    a.length === b.length &&
    a.every((entry, i) => entry.id === b[i].id && entry.width === b[i].width && !!entry.hidden === !!b[i].hidden)
  );
}

/** Column titles by id, for dialogs that name the grid's columns. */
export const COLUMN_TITLES: Readonly<Record<string, string>> = Object.fromEntries(
  COLUMNS.map((c) => [c.id, c.menuLabel]),
);
