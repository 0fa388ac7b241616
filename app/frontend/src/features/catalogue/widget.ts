// What the grid widget draws: its look, the headers and each cell.

import { GridCellKind, type GridCell, type GridColumn, type Theme } from "@glideapps/glide-data-grid";

import { thumbnailUrl } from "../../api/thumbnails";
import type { GridRow } from "../../api/types";
import { formatMoney } from "../../format";
import { columnDef, type ColumnLayout } from "./columns";
import type { SortState } from "./views";

export const THEME: Partial<Theme> = {
  accentColor: "#0E6B63",
  accentLight: "rgba(14, 107, 99, 0.12)",
  textDark: "#1C1E21",
  textMedium: "#5E6168",
  textLight: "#8A8D93",
  textHeader: "#5E6168",
  bgHeader: "#F7F5F1",
  bgHeaderHovered: "#EFECE6",
  borderColor: "#EDEAE4",
  fontFamily: "'IBM Plex Sans', system-ui, sans-serif",
  baseFontStyle: "12.5px",
  headerFontStyle: "500 11.5px",
};

// The widget's own shortcuts are off: the catalogue answers copy, paste, select all and fill down
// itself, and the top bar holds the search.
export const KEYBINDINGS = {
  copy: false,
  cut: false,
  paste: false,
  selectAll: false,
  downFill: false,
  rightFill: false,
  search: false,
  clear: false,
};

/** The shown columns' headers, the sorted one with its arrow. */
export function columnHeaders(shown: ColumnLayout, sort: SortState): GridColumn[] {
  return shown.map((entry) => {
    const def = columnDef(entry.id)!;
    const arrow = sort.col === entry.id ? (sort.desc ? " ↓" : " ↑") : "";
    return { id: entry.id, title: def.title + arrow, width: entry.width };
  });
}

/** One cell of a shown column; a row not fetched yet draws as loading. */
export function cellContent(row: GridRow | undefined, column: string | undefined, profileId: string): GridCell {
  const def = column === undefined ? undefined : columnDef(column);
  if (!row || !def) return { kind: GridCellKind.Loading, allowOverlay: false };
  const value = (row as unknown as Record<string, unknown>)[def.id];
  const text = (display: string, extra: Partial<{ right: boolean; color: string }> = {}): GridCell => ({
    kind: GridCellKind.Text,
    data: value === null || value === undefined ? "" : String(value),
    displayData: display,
    allowOverlay: false,
    readonly: true,
    contentAlign: extra.right ? "right" : undefined,
    themeOverride: extra.color ? { textDark: extra.color } : undefined,
    copyData:
      typeof value === "boolean" ? (value ? "1" : "0") : value === null || value === undefined ? "" : String(value),
  });
  switch (def.kind) {
    case "image":
      return {
        kind: GridCellKind.Image,
        data: row.imageId > 0 && profileId ? [thumbnailUrl(profileId, row.imageId)] : [],
        allowOverlay: row.imageId > 0,
        readonly: true,
      };
    case "money":
      return text(formatMoney(value as string), { right: true });
    case "percent": {
      if (value === null || value === undefined) return text("—", { right: true });
      const raw = String(value);
      return text(`${raw.replace(".", ",")} %`, { right: true, color: Number(raw) < 0 ? "#9A1D12" : undefined });
    }
    case "int": {
      const color = def.id === "id" ? "#5E6168" : def.id === "quantity" && value === 0 ? "#A15C07" : undefined;
      return text(String(value), { right: true, color });
    }
    case "bool":
      return text(value ? "Oui" : "Non", { color: value ? "#17602D" : "#5E6168" });
    default:
      return text(value === null || value === undefined ? "" : String(value));
  }
}
