// Row selections travel as half-open ranges of positions, never as lists of
// ids: selecting a whole filtered catalogue costs one range.

import type { RowRange } from "../../api/types";

/** Sorted, merged half-open ranges covering the given row positions (any order, repeats allowed). */
export function positionsToRanges(positions: Iterable<number>): RowRange[] {
  const sorted = Array.from(positions).sort((a, b) => a - b);
  const ranges: RowRange[] = [];
  for (const position of sorted) {
    const last = ranges[ranges.length - 1];
    if (last && position <= last[1]) last[1] = Math.max(last[1], position + 1);
    else ranges.push([position, position + 1]);
  }
  return ranges;
}

/** Sorted ranges with the overlapping and touching ones joined; empty ranges dropped. */
export function mergeRanges(ranges: Iterable<RowRange>): RowRange[] {
  const sorted = Array.from(ranges)
    .filter(([start, end]) => end > start)
    .sort((a, b) => a[0] - b[0]);
  const merged: RowRange[] = [];
  for (const [start, end] of sorted) {
    const last = merged[merged.length - 1];
    if (last && start <= last[1]) last[1] = Math.max(last[1], end);
    else merged.push([start, end]);
  }
  return merged;
}

/** The rows a region fetch asks for: the visible rows and 60 on each side. */
export function fetchWindow(firstVisible: number, visibleHeight: number): { offset: number; limit: number } {
  return { offset: Math.max(0, firstVisible - 60), limit: Math.max(0, visibleHeight) + 120 };
}
