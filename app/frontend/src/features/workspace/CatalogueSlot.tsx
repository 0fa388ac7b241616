import type { CatalogInfo, CategoryNode, Progress } from "../../api/types";
import { CatalogueGrid } from "../catalogue/CatalogueGrid";
import { COLUMN_TITLES } from "../catalogue/columns";
import type { CapabilityCheck } from "../../shop/capabilities";
import type { DialogRequest } from "./DialogHost";
import type { SavedViewsDocument } from "./savedViews";

/** What the frame hands to the catalogue screen. */
export interface CatalogueFrame {
  /** False while another screen (or the first synchronisation) shows: the grid stays mounted, parked out of sight. */
  visible: boolean;
  info: CatalogInfo | null;
  search: string;
  onSearch: (text: string) => void;
  active: boolean | null;
  onActive: (active: boolean | null) => void;
  /** The category list of the grid's category filter ("category_tree" with no ids). */
  categories: CategoryNode[];
  /** Each new object sets the grid's category filter (the categories screen's "show its products"). */
  categoryFilter: { id: number | null } | null;
  capabilities: CapabilityCheck;
  /** Null until "views_get" has answered for this opening: nothing may be saved before. */
  savedViews: SavedViewsDocument | null;
  /** Changes whenever the visible rows must be fetched again. */
  reloadToken: number;
  syncing: boolean;
  progress: Progress | null;
  /** Shows a failure (an export) in the workspace's error banner. */
  onError: (text: string) => void;
  /** Opens a bulk dialog, the cell edit dialog or the product card over the workspace. */
  onOpenDialog: (request: DialogRequest) => void;
}

export function CatalogueSlot({ onOpenDialog, ...frame }: CatalogueFrame) {
  return (
    <CatalogueGrid
      {...frame}
      onOpenBulk={(kind, ids) => onOpenDialog({ kind, ids })}
      onOpenProduct={(id) => onOpenDialog({ kind: "product", id })}
      onCellEdits={(title, edits) => onOpenDialog({ kind: "cells", title, edits, columnTitles: COLUMN_TITLES })}
    />
  );
}
