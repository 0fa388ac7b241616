// Texts of the cell-edit dialog, which reviews values typed or pasted in the grid.

import type { CellsPreview } from "../../../api/types";
import { plural } from "../../../format";

export function cellsSubtitle(preview: CellsPreview | null): string {
  if (preview === null) return "Contrôle des valeurs…";
  let text = `${preview.changed} modification${plural(preview.changed)} · ${preview.unchanged} inchangée${plural(preview.unchanged)}`;
  if (preview.errors > 0) {
    const s = plural(preview.errors);
    text += ` · ${preview.errors} erreur${s} ignorée${s}`;
  }
  return text;
}

/** Grid column id → its title: a table, or the grid's own lookup. */
export type ColumnTitles = Readonly<Record<string, string>> | ((column: string) => string);

/** The column's title as the grid shows it, else its id. */
export function cellColumnTitle(column: string, titles: ColumnTitles | undefined): string {
  if (titles === undefined) return column;
  if (typeof titles === "function") return titles(column) || column;
  return Object.hasOwn(titles, column) ? titles[column] : column;
}
