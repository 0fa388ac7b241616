// Copy, paste, fill and increment over a rectangular cell range, turned into
// the cell edits that the cell edit dialog previews.

import type { CellEdit, GridRow } from "../../api/types";
import { columnDef, EDITABLE_COLUMNS } from "./columns";

export interface CellRange {
  /** First column, among the shown columns. */
  x: number;
  /** First row position. */
  y: number;
  width: number;
  height: number;
}

/** A cell as text: "1"/"0" for flags, empty for nothing, else the value as written. */
export function cellText(row: GridRow | undefined, column: string): string {
  if (!row) return "";
  const value = (row as unknown as Record<string, unknown>)[column];
  if (value === null || value === undefined) return "";
  if (typeof value === "boolean") return value ? "1" : "0";
  return String(value);
}

/** The range's cells as text, row by row. */
export function rangeValues(
  range: CellRange,
  columns: readonly string[],
  rowAt: (position: number) => GridRow | undefined,
): string[][] {
  const values: string[][] = [];
  for (let r = 0; r < range.height; r++) {
    const row = rowAt(range.y + r);
    const line: string[] = [];
    for (let c = 0; c < range.width; c++) line.push(cellText(row, columns[range.x + c] ?? ""));
    values.push(line);
  }
  return values;
}

/** Clipboard text of a range: cells joined by tabs, rows by line feeds. */
export function copyText(values: readonly (readonly string[])[]): string {
  return values.map((line) => line.join("\t")).join("\n");
}

/** Clipboard text split into lines and cells, without carriage returns and one final line feed. */
export function parseClipboard(text: string): string[][] {
  let clean = text.replace(/\r/g, "");
  if (clean.endsWith("\n")) clean = clean.slice(0, -1);
  return clean.split("\n").map((line) => line.split("\t"));
}

/** What a paste writes: one single value onto a range of two or more rows fills the whole range. */
export function pasteValues(pasted: string[][], range: CellRange): string[][] {
  if (pasted.length === 1 && pasted[0].length === 1 && range.height >= 2) {
    const value = pasted[0][0];
    return Array.from({ length: range.height }, () => Array.from({ length: range.width }, () => value));
  }
  return pasted;
}

/** Every row takes the first row's values. */
export function fillDown(values: readonly (readonly string[])[]): string[][] {
  const first = values[0] ?? [];
  return values.map(() => [...first]);
}

function numberIn(text: string | undefined): number | undefined {
  if (text === undefined || text.trim() === "") return undefined;
  const number = Number(text.trim());
  return Number.isFinite(number) ? number : undefined;
}

// Six decimals at most, no trailing zeros, no exponent.
function seriesText(number: number): string {
  const text = number.toFixed(6).replace(/\.?0+$/, "");
  return text === "-0" ? "0" : text;
}

/**
 * Per column: a numeric first value starts a series whose step is the second
 * row's number minus the first (1 when the second is not a number); a
 * non-numeric first value is copied down.
 */
export function incrementSeries(values: readonly (readonly string[])[]): string[][] {
  const width = values[0]?.length ?? 0;
  const result = values.map((line) => [...line]);
  for (let c = 0; c < width; c++) {
    const first = numberIn(values[0][c]);
    if (first === undefined) {
      for (const line of result) line[c] = values[0][c];
      continue;
    }
    const second = numberIn(values[1]?.[c]);
    const step = second === undefined ? 1 : second - first;
    result.forEach((line, k) => (line[c] = seriesText(first + step * k)));
  }
  return result;
}

export function clearedValues(range: CellRange): string[][] {
  return Array.from({ length: range.height }, () => Array.from({ length: range.width }, () => ""));
}

/**
 * Edits of `values` written from the range's top-left cell; cells without a
 * loaded product, beyond the shown columns or on columns that take no value are
 * dropped.
 */
export function buildEdits(
  values: readonly (readonly string[])[],
  origin: { x: number; y: number },
  columns: readonly string[],
  rowAt: (position: number) => GridRow | undefined,
): CellEdit[] {
  const edits: CellEdit[] = [];
  values.forEach((line, r) => {
    const row = rowAt(origin.y + r);
    if (!row) return;
    line.forEach((value, c) => {
      const column = columns[origin.x + c];
      if (column !== undefined && EDITABLE_COLUMNS.has(column)) edits.push({ id: row.id, column, value });
    });
  });
  return edits;
}

export function columnTitle(column: string | undefined): string {
  return column === undefined ? "" : (columnDef(column)?.title ?? column);
}

export type RangeAction = "paste" | "fill" | "increment" | "clear";

export function actionTitle(action: RangeAction, column: string | undefined): string {
  const title = columnTitle(column);
  switch (action) {
    case "paste":
      return `Coller dans « ${title} »`;
    case "fill":
      return `Recopier vers le bas « ${title} »`;
    case "increment":
      return `Incrémenter « ${title} »`;
    case "clear":
      return `Effacer « ${title} »`;
  }
}

/** The bulk dialog that edits a whole column; undefined when the column only selects. */
export function bulkKindForColumn(
  column: string | undefined,
): "price" | "stock" | "active" | "value" | "texts" | "categories" | undefined {
  switch (column) {
    case "price":
    case "priceTtc":
      return "price";
    case "quantity":
      return "stock";
    case "active":
      return "active";
    case "ean13":
    case "reference":
    case "wholesalePrice":
      return "value";
    case "name":
      return "texts";
    case "category":
      return "categories";
    default:
      return undefined;
  }
}

export interface RangeStats {
  cells: number;
  numbers: { sum: number; mean: number; min: number; max: number } | null;
}

/** Statistics of the range's first column over its loaded rows; no numbers for the id column. */
export function rangeStats(
  range: CellRange,
  column: string | undefined,
  rowAt: (position: number) => GridRow | undefined,
): RangeStats {
  const cells = range.width * range.height;
  if (column === undefined || column === "id") return { cells, numbers: null };
  const found: number[] = [];
  for (let r = 0; r < range.height; r++) {
    const row = rowAt(range.y + r);
    if (!row) continue;
    const value = (row as unknown as Record<string, unknown>)[column];
    if (typeof value === "boolean" || value === null || value === undefined) continue;
    const number = numberIn(String(value));
    if (number !== undefined) found.push(number);
  }
  if (found.length === 0) return { cells, numbers: null };
  let sum = 0;
  let min = Infinity;
  let max = -Infinity;
  for (const number of found) {
    sum += number;
    min = Math.min(min, number);
    max = Math.max(max, number);
  }
  return { cells, numbers: { sum, mean: sum / found.length, min, max } };
}
