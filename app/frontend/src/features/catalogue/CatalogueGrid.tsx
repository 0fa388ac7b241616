/*
 * The catalogue screen: the shop's whole cached catalogue in one virtual grid.
 *
 * Props (all from the workspace frame):
 * - `info`: the open shop (`profileId` for thumbnails, `count` for "en cache"); null while opening.
 * - `search`, `onSearch`: the top bar's search text as typed; views set it too.
 * - `active`, `onActive`: the top bar's active filter (null, true, false); views set it too.
 * - `categories`: "category_tree" with no ids, for the category filter.
 * - `capabilities`: the workspace's capability check (buttons and menu entries).
 * - `savedViews`: the "views_get" document once it has answered for this opening, else null;
 *   the grid saves views and layout (through "views_set") only once it is there.
 * - `reloadToken`: whenever it changes the cached rows are dropped and the visible ones fetched again.
 * - `syncing`, `progress`: a synchronisation runs, and its last progress (for the status bar).
 * - `onError`: shows a failure (an export) in the workspace's error banner.
 * - `onOpenBulk(kind, ids)`: opens a bulk dialog on the selected product ids.
 * - `onOpenProduct(id)`: opens the product card.
 * - `onCellEdits(title, edits)`: opens the cell edit dialog (paste, fill, increment, clear).
 * - `categoryFilter`: optional; each new object sets the category filter (the categories
 *   screen's "show its products").
 * - `client`: the command client; the page's own by default.
 * - `visible`: optional, true by default; false parks the grid out of sight (another screen
 *   of the workspace shows) with all its state, and leaves copy and paste to that screen.
 */

import "@glideapps/glide-data-grid/dist/index.css";
import "./grid.css";

import {
  CompactSelection,
  DataEditor,
  type CellClickedEventArgs,
  type GridKeyEventArgs,
  type HeaderClickedEventArgs,
  type Item,
} from "@glideapps/glide-data-grid";
import { useCallback, useMemo, useState } from "react";

import { commands, type CommandClient } from "../../api/client";
import type { CatalogInfo, CategoryNode, CellEdit, Progress } from "../../api/types";
import type { CapabilityCheck } from "../../shop/capabilities";
import { AdvancedFilterPanel } from "./AdvancedFilterPanel";
import { bulkActions, type BulkKind } from "./bulkActions";
import { bulkKindForColumn } from "./cellActions";
import { columnDef, moveShownColumn, resizeColumn } from "./columns";
import { CellMenu, ColumnsMenu, MenuVeil, RowMenu, type Menu } from "./GridMenus";
import { CELL_MENU_REACH, clampMenu, ROW_MENU_REACH } from "./menus";
import { SelectionBar } from "./SelectionBar";
import { hasShortcutModifier } from "./shortcuts";
import { StatusBar } from "./StatusBar";
import { useCellRange } from "./useCellRange";
import { useClipboard } from "./useClipboard";
import { useExport } from "./useExport";
import { useGridQuery } from "./useGridQuery";
import { useRowCache } from "./useRowCache";
import { useSelection } from "./useSelection";
import { useViewBar } from "./useViewBar";
import { ViewBar } from "./ViewBar";
import { cellContent, columnHeaders, KEYBINDINGS, THEME } from "./widget";

export type { BulkKind } from "./bulkActions";

export interface CatalogueGridProps {
  info: CatalogInfo | null;
  search: string;
  onSearch: (text: string) => void;
  active: boolean | null;
  onActive: (active: boolean | null) => void;
  categories: readonly CategoryNode[];
  capabilities: CapabilityCheck;
  savedViews: { views: unknown[]; cols: unknown[] | null } | null;
  reloadToken: number;
  syncing: boolean;
  progress: Progress | null;
  onError: (text: string) => void;
  onOpenBulk?: (kind: BulkKind, ids: number[]) => void;
  onOpenProduct?: (id: number) => void;
  onCellEdits?: (title: string, edits: CellEdit[]) => void;
  categoryFilter?: { id: number | null } | null;
  client?: CommandClient;
  visible?: boolean;
}

export function CatalogueGrid(props: CatalogueGridProps) {
  const {
    info,
    capabilities,
    reloadToken,
    syncing,
    progress,
    onError,
    onOpenBulk,
    onOpenProduct,
    onCellEdits,
    visible = true,
  } = props;
  const client = props.client ?? commands;
  const profileId = info?.profileId ?? "";
  const bulk = bulkActions(capabilities, onOpenBulk);

  const bar = useViewBar({ ...props, client });
  const { layout, changeLayout, shownIds } = bar;
  const { query, identity, live } = useGridQuery(bar.state);
  const selecting = useSelection(client, live);
  const { gridSelection, selection, changeGridSelection, clearSelection, requestSelection } = selecting;
  const rows = useRowCache({
    client,
    query,
    identity,
    live,
    reloadToken,
    onNewQuery: selecting.followQuery,
    onReload: () => void selecting.refreshSelection(),
  });
  const { rowAt, ensureRows, total } = rows;
  const [menu, setMenu] = useState<Menu | null>(null);
  const [selectionBarHeight, setSelectionBarHeight] = useState(0);
  const closeMenu = () => setMenu(null);
  const cells = useCellRange({
    gridSelection,
    shownIds,
    rowAt,
    ensureRows,
    cellMenuOpen: menu?.kind === "cell",
    onCellEdits,
  });
  const { range, rangeShown, rangeColumn, clearable, runRangeAction } = cells;
  const clipboard = useClipboard({
    range,
    visible,
    shownIds,
    rowAt,
    hasRows: rows.hasRows,
    ensureRows,
    runRangeAction,
  });
  const exportRows = useExport(client, live, shownIds, onError);

  // Ctrl+E (⌘E on a Mac) and the cell menu: the range's rows become the selection, and the
  // bulk dialog of its column opens on them.
  async function editColumn() {
    if (!range) return;
    const selected = CompactSelection.fromSingleSelection([range.y, range.y + range.height]);
    selecting.showRows(selected);
    const kind = bulkKindForColumn(rangeColumn);
    const answer = await requestSelection(selected);
    if (answer && kind && bulk.allowed(kind)) bulk.open(kind, answer.ids);
  }

  function onGridKeyDown(event: GridKeyEventArgs) {
    const command = hasShortcutModifier(event);
    const key = event.key.toLowerCase();
    if (command && key === "a") {
      event.preventDefault();
      if (total)
        changeGridSelection({
          columns: CompactSelection.empty(),
          rows: CompactSelection.fromSingleSelection([0, total]),
        });
    } else if (event.key === "Escape") {
      clearSelection();
      setMenu(null);
    } else if (command && key === "d" && rangeShown) {
      event.preventDefault();
      void runRangeAction("fill");
    } else if (command && key === "e" && rangeShown) {
      event.preventDefault();
      void editColumn();
    }
  }

  const columns = useMemo(() => columnHeaders(bar.shown, bar.sort), [bar.shown, bar.sort]);

  const getCellContent = useCallback(
    ([col, position]: Item) => cellContent(rowAt(position), shownIds[col], profileId),
    // cacheVersion makes the widget draw again when rows arrive.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [rowAt, shownIds, profileId, rows.cacheVersion],
  );

  function onHeaderClicked(col: number) {
    const id = shownIds[col];
    if (!id || !columnDef(id)?.sortable) return;
    bar.setSort((s) => (s.col === id ? { col: id, desc: !s.desc } : { col: id, desc: false }));
  }

  function onHeaderContextMenu(_col: number, event: HeaderClickedEventArgs) {
    event.preventDefault();
    setMenu({
      kind: "columns",
      place: { left: event.bounds.x + event.localEventX, top: event.bounds.y + event.localEventY },
    });
  }

  function onCellContextMenu([col, position]: Item, event: CellClickedEventArgs) {
    event.preventDefault();
    const x = event.bounds.x + event.localEventX;
    const y = event.bounds.y + event.localEventY;
    const windowSize = { width: window.innerWidth, height: window.innerHeight };
    const inRange =
      range !== null &&
      col >= range.x &&
      col < range.x + range.width &&
      position >= range.y &&
      position < range.y + range.height;
    if (inRange && col >= 0) {
      setMenu({ kind: "cell", place: clampMenu(x, y, windowSize, CELL_MENU_REACH) });
      return;
    }
    if (!gridSelection.rows.hasIndex(position)) {
      // The widget moves its current cell to the clicked one right after this
      // callback; the row is selected once it has.
      queueMicrotask(() =>
        changeGridSelection({
          columns: CompactSelection.empty(),
          rows: CompactSelection.fromSingleSelection(position),
        }),
      );
    }
    setMenu({ kind: "row", place: clampMenu(x, y, windowSize, ROW_MENU_REACH), sub: false });
  }

  function onCellActivated([, position]: Item) {
    const row = rowAt(position);
    if (row) onOpenProduct?.(row.id);
  }

  const rowCount = total ?? 0;

  return (
    <div className={visible ? "catalogue" : "catalogue parked"} data-testid="catalogue">
      <ViewBar
        bar={bar}
        onColumnsMenu={(place) => setMenu({ kind: "columns", place })}
        onExportView={() => exportRows([])}
      />

      {bar.advOpen && (
        <AdvancedFilterPanel
          filter={bar.adv}
          onChange={bar.setAdv}
          onClose={() => bar.setAdvOpen(false)}
          categories={bar.categoryList}
        />
      )}

      <div className="grid-wrap">
        <DataEditor
          ref={rows.gridRef}
          width="100%"
          height="100%"
          columns={columns}
          rows={rowCount}
          getCellContent={getCellContent}
          onVisibleRegionChanged={rows.onVisibleRegionChanged}
          onHeaderClicked={onHeaderClicked}
          onHeaderContextMenu={onHeaderContextMenu}
          onColumnResize={(column, size) => changeLayout(resizeColumn(layout, String(column.id), size), false)}
          onColumnResizeEnd={(column, size) => changeLayout(resizeColumn(layout, String(column.id), size))}
          onColumnMoved={(from, to) => changeLayout(moveShownColumn(layout, from, to))}
          rowMarkers={{ kind: "clickable-number" }}
          rowSelect="multi"
          rangeSelect="rect"
          columnSelect="none"
          gridSelection={gridSelection}
          onGridSelectionChange={changeGridSelection}
          onPaste={false}
          onDelete={() => {
            if (clearable) void runRangeAction("clear");
            return false;
          }}
          onCellActivated={onCellActivated}
          cellActivationBehavior="double-click"
          onCellContextMenu={onCellContextMenu}
          onKeyDown={onGridKeyDown}
          keybindings={KEYBINDINGS}
          smoothScrollY
          theme={THEME}
          rowHeight={34}
          headerHeight={34}
          experimental={{ paddingBottom: selection ? selectionBarHeight : 0 }}
        />
        {/* Over the grid's bottom rows rather than above the grid: rows keep
            their places when a selection starts, so a shift-click lands on
            the row under the pointer. The padding lets the last rows scroll
            clear of it. */}
        {selection && (
          <SelectionBar
            selection={selection}
            rowCount={rowCount}
            bulk={bulk}
            exportRows={exportRows}
            clearSelection={clearSelection}
            onHeight={setSelectionBarHeight}
          />
        )}
      </div>

      <StatusBar
        rowCount={rowCount}
        total={total}
        info={info}
        selection={selection}
        stats={cells.stats}
        rangeShown={rangeShown}
        syncing={syncing}
        progress={progress}
      />

      {menu && <MenuVeil onClose={closeMenu} />}

      {menu?.kind === "columns" && (
        <ColumnsMenu place={menu.place} layout={layout} changeLayout={changeLayout} onClose={closeMenu} />
      )}

      {menu?.kind === "cell" && range && (
        <CellMenu
          place={menu.place}
          range={range}
          shownIds={shownIds}
          rangeColumn={rangeColumn}
          clearable={clearable}
          layout={layout}
          changeLayout={changeLayout}
          setSort={bar.setSort}
          copyRange={clipboard.copyRange}
          pasteFromClipboard={clipboard.pasteFromClipboard}
          runRangeAction={runRangeAction}
          editColumn={editColumn}
          onClose={closeMenu}
        />
      )}

      {menu?.kind === "row" && (
        <RowMenu
          menu={menu}
          setMenu={setMenu}
          selection={selection}
          selectionPending={selecting.selectionPending}
          bulk={bulk}
          exportRows={exportRows}
          clearSelection={clearSelection}
          onClose={closeMenu}
        />
      )}
    </div>
  );
}
