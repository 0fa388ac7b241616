/**
 * The saved-views document of the open shop as "views_get" returns it: the
 * user's views and the current column layout. Its records belong to the
 * catalogue grid, which checks them; the frame only reads the document.
 */
export interface SavedViewsDocument {
  views: unknown[];
  /** The stored column layout, or null when none was stored. */
  cols: unknown[] | null;
}

/** No stored text, or a text that is not a JSON object, counts as an empty document. */
export function parseSavedViews(text: string | null): SavedViewsDocument {
  let stored: unknown = {};
  if (text !== null) {
    try {
      stored = JSON.parse(text);
    } catch {
      stored = {};
    }
  }
  const record =
    stored !== null && typeof stored === "object" && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  return {
    views: Array.isArray(record.views) ? record.views : [],
    cols: Array.isArray(record.cols) ? record.cols : null,
  };
}
