// Placement and headings of the grid's menus.

import { formatInteger, plural } from "../../format";
import { columnTitle, type CellRange } from "./cellActions";

export interface MenuPlace {
  left: number;
  top: number;
}

/** Keeps a menu of the given reach inside the window, never closer than 8 px to its top-left. */
export function clampMenu(
  x: number,
  y: number,
  window: { width: number; height: number },
  reach: { width: number; height: number },
): MenuPlace {
  return {
    left: Math.max(8, Math.min(x, window.width - reach.width)),
    top: Math.max(8, Math.min(y, window.height - reach.height)),
  };
}

export const CELL_MENU_REACH = { width: 360, height: 460 };
// The row menu opens a submenu to its right, hence the wider reach.
export const ROW_MENU_REACH = { width: 820, height: 420 };

/** The column menu hangs under its button, right-aligned with it. */
export function columnMenuPlace(button: { right: number; bottom: number }): MenuPlace {
  return { left: button.right - 240, top: button.bottom + 4 };
}

export function cellMenuHeading(range: CellRange, columns: readonly string[]): string {
  const cells = range.width * range.height;
  let heading = `${formatInteger(cells)} cellule${plural(cells)} · ${columnTitle(columns[range.x])}`;
  if (range.width > 1) heading += ` → ${columnTitle(columns[range.x + range.width - 1])}`;
  return `${heading}, lignes ${formatInteger(range.y + 1)} à ${formatInteger(range.y + range.height)}`;
}

/** Heading of the row menu; "…" until the selection has arrived. */
export function rowMenuHeading(count: number | null): string {
  return count === null ? "…" : `${formatInteger(count)} ligne${plural(count)} sélectionnée${plural(count)}`;
}

export function editColumnLabel(column: string | undefined, rows: number): string {
  return `Modifier « ${columnTitle(column)} » de ${formatInteger(rows)} ligne${plural(rows)}…`;
}
