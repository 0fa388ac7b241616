// Which rows of a long table are worth drawing: those the scrolled view
// shows, and a few on either side so that a short scroll or a Tab to the
// next row never meets a blank.

/** Rows drawn above and below the view. */
export const OVERSCAN_ROWS = 12;

/** The row height assumed until one is measured (a `.t` row of one text line). */
export const ESTIMATED_ROW_HEIGHT = 33;

/** The view's height assumed while the table is not laid out yet. */
export const ESTIMATED_VIEW_HEIGHT = 1200;

/** The rows drawn, `first` included and `end` excluded. */
export interface RowWindow {
  first: number;
  end: number;
}

/**
 * The rows to draw when the view's top is `viewTop` pixels below the first
 * row's top (negative while the rows start lower than the view's top) and
 * the view is `viewHeight` pixels high; rows are `rowHeight` pixels high.
 */
export function rowWindow(
  viewTop: number,
  viewHeight: number,
  rowHeight: number,
  count: number,
  overscan = OVERSCAN_ROWS,
): RowWindow {
  if (count <= 0) return { first: 0, end: 0 };
  const height = rowHeight > 0 ? rowHeight : ESTIMATED_ROW_HEIGHT;
  const top = Math.max(0, viewTop);
  const bottom = Math.max(top, viewTop + Math.max(0, viewHeight));
  const first = clamp(Math.floor(top / height) - overscan, 0, count);
  const end = clamp(Math.ceil(bottom / height) + overscan, Math.min(first + 1, count), count);
  return { first, end };
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}
