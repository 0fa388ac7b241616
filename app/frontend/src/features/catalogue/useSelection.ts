// The selected rows: the widget's selection by position, and the back end's
// answer for it (the product ids, those hidden by the filter, the figures of
// the status bar). Each new request outdates the answers to the earlier ones.

import { CompactSelection, type GridSelection } from "@glideapps/glide-data-grid";
import { useCallback, useRef, useState, type MutableRefObject } from "react";

import type { CommandClient } from "../../api/client";
import type { GridQuery, Positions, RowRange, Selection } from "../../api/types";
import { positionsToRanges } from "./ranges";
import type { LiveQuery } from "./useGridQuery";

const EMPTY_SELECTION: GridSelection = { columns: CompactSelection.empty(), rows: CompactSelection.empty() };

function rowsToRanges(rows: CompactSelection): RowRange[] {
  const first = rows.first();
  const last = rows.last();
  if (first === undefined || last === undefined) return [];
  if (rows.length === last - first + 1) return [[first, last + 1]];
  return positionsToRanges(rows);
}

function rangesToRows(ranges: readonly RowRange[]): CompactSelection {
  let rows = CompactSelection.empty();
  for (const range of ranges) rows = rows.add(range);
  return rows;
}

export function useSelection(client: CommandClient, live: MutableRefObject<LiveQuery>) {
  const [gridSelection, setGridSelection] = useState<GridSelection>(EMPTY_SELECTION);
  const [selection, setSelection] = useState<Selection | null>(null);
  const [selectionPending, setSelectionPending] = useState(false);
  const selectionRef = useRef<Selection | null>(null);
  selectionRef.current = selection;
  const selectionRound = useRef(0);

  /** Asks the back end about `rows` (and the ids hidden by the filter); null when outdated or failed. */
  const requestSelection = useCallback(
    async (
      rows: CompactSelection,
      hidden: readonly number[] = selectionRef.current?.hidden ?? [],
    ): Promise<Selection | null> => {
      const round = ++selectionRound.current;
      if (rows.length === 0 && hidden.length === 0) {
        setSelection(null);
        setSelectionPending(false);
        return null;
      }
      const key = live.current.identity;
      setSelectionPending(true);
      try {
        const answer = await client.catalogSelection(live.current.query, rowsToRanges(rows), [...hidden]);
        if (round !== selectionRound.current || live.current.identity !== key) return null;
        setSelection(answer);
        return answer;
      } catch {
        // A failed call keeps the previous selection.
        return null;
      } finally {
        if (round === selectionRound.current) setSelectionPending(false);
      }
    },
    [client, live],
  );

  const gridSelectionRef = useRef<GridSelection>(EMPTY_SELECTION);
  gridSelectionRef.current = gridSelection;

  const changeGridSelection = useCallback(
    (next: GridSelection) => {
      const rowsChanged = !next.rows.equals(gridSelectionRef.current.rows);
      gridSelectionRef.current = next;
      setGridSelection(next);
      if (rowsChanged) void requestSelection(next.rows);
    },
    [requestSelection],
  );

  const clearSelection = useCallback(() => {
    selectionRound.current++;
    setGridSelection(EMPTY_SELECTION);
    setSelection(null);
    setSelectionPending(false);
  }, []);

  // After an apply the selected products carry new figures and may have moved
  // (a sort on a changed column) or left the filter: they are found again by id,
  // then their statistics asked anew, so the same products stay selected.
  const refreshSelection = useCallback(async () => {
    const current = selectionRef.current;
    if (!current) return;
    const key = live.current.identity;
    const round = ++selectionRound.current;
    let answer: Positions;
    try {
      answer = await client.catalogPositions(live.current.query, current.ids);
    } catch {
      // The previous figures stay; the next change of selection asks again.
      return;
    }
    if (round !== selectionRound.current || live.current.identity !== key) return;
    const rows = rangesToRows(positionsToRanges(answer.positions));
    const next = { columns: CompactSelection.empty(), rows };
    gridSelectionRef.current = next;
    setGridSelection(next);
    await requestSelection(rows, answer.hidden);
  }, [client, live, requestSelection]);

  // A new query: the selected products are found again among its rows.
  function followQuery(query: GridQuery, identity: string) {
    const current = selectionRef.current;
    if (!current || current.ids.length === 0) return;
    const round = ++selectionRound.current;
    client.catalogPositions(query, current.ids).then(
      (answer) => {
        if (live.current.identity !== identity || round !== selectionRound.current) return;
        setGridSelection({
          columns: CompactSelection.empty(),
          rows: rangesToRows(positionsToRanges(answer.positions)),
        });
        setSelection((s) => (s ? { ...s, hidden: answer.hidden } : s));
      },
      () => {},
    );
  }

  /** Selects whole rows by position without asking about them (the caller does). */
  function showRows(rows: CompactSelection) {
    setGridSelection({ columns: CompactSelection.empty(), rows });
  }

  return {
    gridSelection,
    selection,
    selectionPending,
    requestSelection,
    changeGridSelection,
    clearSelection,
    refreshSelection,
    followQuery,
    showRows,
  };
}
