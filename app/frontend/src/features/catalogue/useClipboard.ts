// Copy and paste on the shown cell range, and the menu's copy and paste, which go
// through the asynchronous clipboard.

import { useEffect, useRef } from "react";

import type { GridRow } from "../../api/types";
import { copyText, parseClipboard, rangeValues, type CellRange, type RangeAction } from "./cellActions";

export interface ClipboardOptions {
  range: CellRange | null;
  /** False while the grid is parked: copy and paste belong to the screen that shows. */
  visible: boolean;
  shownIds: readonly string[];
  rowAt: (position: number) => GridRow | undefined;
  hasRows: (first: number, count: number) => boolean;
  ensureRows: (first: number, count: number) => Promise<boolean>;
  runRangeAction: (action: RangeAction, pasted?: string[][]) => Promise<void>;
}

const IGNORE = { copy: () => {}, paste: () => {} };

// A field that takes text itself (the search, a view name, a filter value).
function editable(target: EventTarget | null): boolean {
  return (
    target instanceof HTMLElement && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName))
  );
}

export function useClipboard({
  range,
  visible,
  shownIds,
  rowAt,
  hasRows,
  ensureRows,
  runRangeAction,
}: ClipboardOptions) {
  async function copyRange() {
    if (!range) return;
    try {
      if (!(await ensureRows(range.y, range.height))) return;
      await navigator.clipboard.writeText(copyText(rangeValues(range, shownIds, rowAt)));
    } catch {
      // Nothing to copy when the rows or the clipboard are out of reach.
    }
  }

  async function pasteFromClipboard() {
    try {
      const text = await navigator.clipboard.readText();
      await runRangeAction("paste", parseClipboard(text));
    } catch {
      // The clipboard refused: nothing is pasted.
    }
  }

  // The event's own clipboard is written at once when every row is cached;
  // otherwise the rows are fetched and the text goes through the asynchronous one.
  function onCopyEvent(event: ClipboardEvent) {
    if (!range || !event.clipboardData) return;
    event.preventDefault();
    if (hasRows(range.y, range.height))
      event.clipboardData.setData("text/plain", copyText(rangeValues(range, shownIds, rowAt)));
    else void copyRange();
  }

  function onPasteEvent(event: ClipboardEvent) {
    if (!range || !event.clipboardData) return;
    event.preventDefault();
    void runRangeAction("paste", parseClipboard(event.clipboardData.getData("text/plain")));
  }

  // The shown range answers copy and paste wherever the focus is, except in a field
  // that takes text itself.
  const handlers = useRef({ copy: onCopyEvent, paste: onPasteEvent });
  handlers.current = visible ? { copy: onCopyEvent, paste: onPasteEvent } : IGNORE;
  useEffect(() => {
    const copy = (event: ClipboardEvent) => !editable(event.target) && handlers.current.copy(event);
    const paste = (event: ClipboardEvent) => !editable(event.target) && handlers.current.paste(event);
    document.addEventListener("copy", copy);
    document.addEventListener("paste", paste);
    return () => {
      document.removeEventListener("copy", copy);
      document.removeEventListener("paste", paste);
    };
  }, []);

  return { copyRange, pasteFromClipboard };
}
