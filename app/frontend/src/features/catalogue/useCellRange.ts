// The rectangle of cells selected in the grid (when no whole row is) and the
// actions on it: paste, fill down, increment, clear. Each action ends in the
// cell edit dialog, which previews the edits before anything is written.

import type { GridSelection } from "@glideapps/glide-data-grid";

import type { CellEdit, GridRow } from "../../api/types";
import {
  actionTitle,
  buildEdits,
  clearedValues,
  fillDown,
  incrementSeries,
  pasteValues,
  rangeStats,
  rangeValues,
  type CellRange,
  type RangeAction,
} from "./cellActions";

export interface CellRangeOptions {
  gridSelection: GridSelection;
  shownIds: readonly string[];
  rowAt: (position: number) => GridRow | undefined;
  ensureRows: (first: number, count: number) => Promise<boolean>;
  /** The cell menu shows a range even of a single cell. */
  cellMenuOpen: boolean;
  onCellEdits?: (title: string, edits: CellEdit[]) => void;
}

export function useCellRange({
  gridSelection,
  shownIds,
  rowAt,
  ensureRows,
  cellMenuOpen,
  onCellEdits,
}: CellRangeOptions) {
  const range: CellRange | null =
    gridSelection.rows.length === 0 && gridSelection.current ? gridSelection.current.range : null;
  const rangeShown = range !== null && (range.width * range.height > 1 || cellMenuOpen);
  const rangeColumn = range ? shownIds[range.x] : undefined;
  // Only the columns that may be empty can be cleared.
  const clearable =
    range !== null &&
    shownIds.slice(range.x, range.x + range.width).every((id) => id === "ean13" || id === "reference");
  const stats = range && rangeShown ? rangeStats(range, rangeColumn, rowAt) : null;

  async function runRangeAction(action: RangeAction, pasted?: string[][]) {
    if (!range) return;
    let values: string[][];
    let rowsNeeded = range.height;
    if (action === "paste") {
      values = pasteValues(pasted ?? [], range);
      rowsNeeded = values.length;
    } else if (action === "clear") {
      values = clearedValues(range);
    } else {
      if (range.height < 2) return;
      try {
        if (!(await ensureRows(range.y, range.height))) return;
      } catch {
        return;
      }
      const read = rangeValues(range, shownIds, rowAt);
      values = action === "fill" ? fillDown(read) : incrementSeries(read);
    }
    try {
      if (!(await ensureRows(range.y, rowsNeeded))) return;
    } catch {
      return;
    }
    const edits = buildEdits(values, range, shownIds, rowAt);
    if (edits.length > 0) onCellEdits?.(actionTitle(action, rangeColumn), edits);
  }

  return { range, rangeShown, rangeColumn, clearable, stats, runRangeAction };
}
