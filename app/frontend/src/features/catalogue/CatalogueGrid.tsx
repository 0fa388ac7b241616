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
 *   of the workspace shows) with all its state, and leaves ⌘C and ⌘V to that screen.
 */

import "@glideapps/glide-data-grid/dist/index.css";
import "./grid.css";

import {
  CompactSelection,
  DataEditor,
  GridCellKind,
  type CellClickedEventArgs,
  type DataEditorRef,
  type GridCell,
  type GridColumn,
  type GridKeyEventArgs,
  type GridSelection,
  type HeaderClickedEventArgs,
  type Item,
  type Rectangle,
  type Theme,
} from "@glideapps/glide-data-grid";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { commands, VIEWS_NOT_READ, type CommandClient } from "../../api/client";
import { thumbnailUrl } from "../../api/thumbnails";
import type { CatalogInfo, CategoryNode, CellEdit, GridQuery, GridRow, Positions, Progress, RowRange, Selection } from "../../api/types";
import { errorText } from "../../errors";
import { formatDecimal, formatInteger, formatMoney } from "../../format";
import type { Capability, CapabilityCheck } from "../../shop/capabilities";
import { AdvancedFilterPanel } from "./AdvancedFilterPanel";
import {
  actionTitle,
  buildEdits,
  bulkKindForColumn,
  clearedValues,
  copyText,
  fillDown,
  incrementSeries,
  parseClipboard,
  pasteValues,
  rangeStats,
  rangeValues,
  type CellRange,
  type RangeAction,
} from "./cellActions";
import {
  columnDef,
  COLUMNS,
  defaultLayout,
  mergeLayout,
  moveShownColumn,
  resizeColumn,
  setColumnHidden,
  shownColumns,
  type ColumnLayout,
} from "./columns";
import { activeConditionCount, CATALOGUE_FIELDS, EMPTY_FILTER, newCondition, normaliseFilter, type AdvancedFilter } from "./filter";
import {
  CELL_MENU_REACH,
  cellMenuHeading,
  clampMenu,
  columnMenuPlace,
  editColumnLabel,
  ROW_MENU_REACH,
  rowMenuHeading,
  type MenuPlace,
} from "./menus";
import { buildQuery, categoryOptions, withPage } from "./query";
import { fetchWindow, positionsToRanges } from "./ranges";
import {
  ALL_CATALOGUE,
  BUILT_IN_VIEWS,
  canSaveAs,
  DEFAULT_SORT,
  deleteView,
  readSavedViews,
  savedViewsText,
  saveView,
  viewDiffers,
  type QuickFilter,
  type SavedView,
  type SortState,
  type ViewState,
} from "./views";

/** The bulk dialogs the grid opens; `combos` is the bulk combinations dialog, `combinations` the generator of one product's. */
export type BulkKind =
  | "price"
  | "active"
  | "stock"
  | "categories"
  | "value"
  | "extra"
  | "promo"
  | "combos"
  | "combinations"
  | "texts"
  | "duplicate"
  | "copyImages";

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

const CAPABILITY: Partial<Record<BulkKind, Capability>> = {
  price: "bulk.price",
  active: "bulk.active",
  stock: "bulk.stock",
  categories: "bulk.categories",
  value: "bulk.fields",
  extra: "bulk.extra",
  promo: "promos",
  combos: "combinations",
  texts: "texts",
  duplicate: "products.duplicate",
  copyImages: "products.duplicate",
};

const THEME: Partial<Theme> = {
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

const KEYBINDINGS = {
  copy: false,
  cut: false,
  paste: false,
  selectAll: false,
  downFill: false,
  rightFill: false,
  search: false,
  clear: false,
};

const SEARCH_DELAY_MS = 250;
const FILTER_DELAY_MS = 300;
// Beyond this many cached rows, rows far from the view are let go.
const CACHE_SOFT_LIMIT = 20_000;
const CACHE_KEEP_AROUND = 5_000;
const PAGE_CAP = 1_000;

const EMPTY_SELECTION: GridSelection = { columns: CompactSelection.empty(), rows: CompactSelection.empty() };

function plural(count: number): string {
  return count >= 2 ? "s" : "";
}

function useDebounced<T>(value: T, delay: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), delay);
    return () => clearTimeout(timer);
  }, [value, delay]);
  return settled;
}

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

type Menu =
  | { kind: "cell"; place: MenuPlace }
  | { kind: "row"; place: MenuPlace; sub: boolean }
  | { kind: "columns"; place: MenuPlace };

export function CatalogueGrid(props: CatalogueGridProps) {
  const {
    info,
    search,
    onSearch,
    active,
    onActive,
    categories,
    capabilities,
    savedViews,
    reloadToken,
    syncing,
    progress,
    onError,
    onOpenBulk,
    onOpenProduct,
    onCellEdits,
    categoryFilter,
    visible = true,
  } = props;
  const client = props.client ?? commands;
  // Overlapping ranges and hidden ids can name a product twice; dialogs get each once.
  const openBulk = (kind: BulkKind, ids: readonly number[]) => onOpenBulk?.(kind, [...new Set(ids)]);
  const profileId = info?.profileId ?? "";

  // ---- views and layout ----
  const [views, setViews] = useState<SavedView[]>([]);
  const [layout, setLayout] = useState<ColumnLayout>(defaultLayout);
  const [viewName, setViewName] = useState(ALL_CATALOGUE);
  const [quick, setQuick] = useState<QuickFilter | null>(null);
  const [category, setCategory] = useState<number | null>(null);
  const [sort, setSort] = useState<SortState>(DEFAULT_SORT);
  const [adv, setAdv] = useState<AdvancedFilter>(EMPTY_FILTER);
  const [advOpen, setAdvOpen] = useState(false);
  const [naming, setNaming] = useState<string | null>(null);
  const viewsReady = savedViews !== null;

  useEffect(() => {
    if (savedViews === null) return;
    const document = readSavedViews(savedViews);
    setViews(document.views);
    setLayout(document.cols);
  }, [savedViews]);

  useEffect(() => {
    if (categoryFilter) setCategory(categoryFilter.id);
  }, [categoryFilter]);

  const persist = useCallback(
    (nextViews: SavedView[], nextLayout: ColumnLayout) => {
      if (!viewsReady) return;
      client.viewsSet(savedViewsText({ views: nextViews, cols: nextLayout })).catch((failure: unknown) => {
        // A shop opened meanwhile whose views are not read yet: nothing was lost on this one.
        if (failure instanceof Error && failure.message === VIEWS_NOT_READ) return;
        onError(errorText(failure));
      });
    },
    [client, viewsReady, onError],
  );

  const changeLayout = useCallback(
    (next: ColumnLayout, save = true) => {
      setLayout(next);
      if (save) persist(views, next);
    },
    [persist, views],
  );

  const shown = useMemo(() => shownColumns(layout), [layout]);
  const shownIds = useMemo(() => shown.map((entry) => entry.id), [shown]);

  const state: ViewState = { search, active, quick, category, sort, adv };
  const allViews = useMemo(() => [...BUILT_IN_VIEWS, ...views], [views]);
  const currentView = allViews.find((v) => v.name === viewName);
  const currentDiffers = currentView ? viewDiffers(state, layout, currentView) : false;
  const currentIsSaved = views.some((v) => v.name === viewName);

  function chooseView(view: SavedView) {
    setViewName(view.name);
    onSearch(view.search);
    onActive(view.active);
    setQuick(view.quick);
    setCategory(view.category);
    setAdv(view.adv ?? EMPTY_FILTER);
    setSort(view.sort);
    if (view.adv.conditions.length > 0) setAdvOpen(true);
    if (view.cols) changeLayout(mergeLayout(view.cols));
  }

  function storeView(name: string) {
    const next = saveView(views, name, state, layout);
    setViews(next);
    setViewName(name);
    setNaming(null);
    persist(next, layout);
  }

  function removeView(name: string) {
    const next = deleteView(views, name);
    setViews(next);
    persist(next, layout);
    if (name === viewName) chooseView(BUILT_IN_VIEWS[0]);
  }

  // ---- query ----
  const settledSearch = useDebounced(search, SEARCH_DELAY_MS);
  const settledAdv = useDebounced(adv, FILTER_DELAY_MS);
  const query = useMemo(
    () => buildQuery({ search: settledSearch, active, quick, category, adv: settledAdv, sort }),
    [settledSearch, active, quick, category, settledAdv, sort],
  );
  const identity = JSON.stringify(query);
  const queryRef = useRef<GridQuery>(query);
  const identityRef = useRef(identity);

  // ---- rows ----
  const cache = useRef(new Map<number, GridRow>());
  const inFlight = useRef(new Set<string>());
  const region = useRef({ y: 0, height: 30 });
  const [total, setTotal] = useState<number | null>(null);
  const totalRef = useRef<number | null>(null);
  const [cacheVersion, setCacheVersion] = useState(0);
  const gridRef = useRef<DataEditorRef>(null);

  const rowAt = useCallback((position: number) => cache.current.get(position), []);

  // Asks for the rows around the visible region, unless they are all cached already.
  const fetchRegion = useCallback(
    (force = false) => {
      const { offset, limit } = fetchWindow(region.current.y, region.current.height);
      const key = identityRef.current;
      const known = totalRef.current;
      if (!force && known !== null) {
        const end = Math.min(offset + limit, known);
        let missing = false;
        for (let i = offset; i < end && !missing; i++) missing = !cache.current.has(i);
        if (!missing) return;
      }
      const request = `${key}|${offset}|${limit}`;
      if (inFlight.current.has(request)) return;
      inFlight.current.add(request);
      client.catalogQuery(withPage(queryRef.current, offset, limit)).then(
        (page) => {
          inFlight.current.delete(request);
          if (identityRef.current !== key) return;
          const rows = cache.current;
          if (rows.size > CACHE_SOFT_LIMIT) {
            for (const position of rows.keys()) {
              if (position < offset - CACHE_KEEP_AROUND || position > offset + limit + CACHE_KEEP_AROUND) rows.delete(position);
            }
          }
          page.rows.forEach((row, i) => rows.set(offset + i, row));
          totalRef.current = page.total;
          setTotal(page.total);
          setCacheVersion((v) => v + 1);
        },
        // A failed fetch leaves the rows loading; the next scroll asks again.
        () => inFlight.current.delete(request),
      );
    },
    [client],
  );

  const fetchRef = useRef(fetchRegion);
  fetchRef.current = fetchRegion;

  const onVisibleRegionChanged = useCallback((range: Rectangle) => {
    region.current = { y: range.y, height: range.height };
    fetchRef.current();
  }, []);

  // Rows that a range action needs but the cache lacks come from one query.
  const ensureRows = useCallback(
    async (first: number, count: number) => {
      const key = identityRef.current;
      let missing = false;
      for (let i = first; i < first + count && !missing; i++) missing = !cache.current.has(i);
      if (!missing) return true;
      for (let offset = first; offset < first + count; offset += PAGE_CAP) {
        const limit = Math.min(PAGE_CAP, first + count - offset);
        const page = await client.catalogQuery(withPage(queryRef.current, offset, limit));
        if (identityRef.current !== key) return false;
        page.rows.forEach((row, i) => cache.current.set(offset + i, row));
      }
      return true;
    },
    [client],
  );

  // ---- selection ----
  const [gridSelection, setGridSelection] = useState<GridSelection>(EMPTY_SELECTION);
  const [selection, setSelection] = useState<Selection | null>(null);
  const [selectionPending, setSelectionPending] = useState(false);
  const selectionRef = useRef<Selection | null>(null);
  selectionRef.current = selection;
  const selectionRound = useRef(0);

  const requestSelection = useCallback(
    async (rows: CompactSelection, hidden: readonly number[] = selectionRef.current?.hidden ?? []): Promise<Selection | null> => {
      const round = ++selectionRound.current;
      if (rows.length === 0 && hidden.length === 0) {
        setSelection(null);
        setSelectionPending(false);
        return null;
      }
      const key = identityRef.current;
      setSelectionPending(true);
      try {
        const answer = await client.catalogSelection(queryRef.current, rowsToRanges(rows), [...hidden]);
        if (round !== selectionRound.current || identityRef.current !== key) return null;
        setSelection(answer);
        return answer;
      } catch {
        // A failed call keeps the previous selection.
        return null;
      } finally {
        if (round === selectionRound.current) setSelectionPending(false);
      }
    },
    [client],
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
    const key = identityRef.current;
    const round = ++selectionRound.current;
    let answer: Positions;
    try {
      answer = await client.catalogPositions(queryRef.current, current.ids);
    } catch {
      // The previous figures stay; the next change of selection asks again.
      return;
    }
    if (round !== selectionRound.current || identityRef.current !== key) return;
    const rows = rangesToRows(positionsToRanges(answer.positions));
    const next = { columns: CompactSelection.empty(), rows };
    gridSelectionRef.current = next;
    setGridSelection(next);
    await requestSelection(rows, answer.hidden);
  }, [client, requestSelection]);

  // A new query: rows start over from the first, and the selected products are found again.
  useEffect(() => {
    if (identityRef.current === identity && cache.current.size > 0) return;
    identityRef.current = identity;
    queryRef.current = query;
    cache.current = new Map();
    inFlight.current.clear();
    totalRef.current = null;
    setCacheVersion((v) => v + 1);
    region.current = { y: 0, height: region.current.height };
    gridRef.current?.scrollTo(0, 0, "vertical");
    fetchRef.current(true);
    const current = selectionRef.current;
    if (current && current.ids.length > 0) {
      const round = ++selectionRound.current;
      client.catalogPositions(query, current.ids).then(
        (answer) => {
          if (identityRef.current !== identity || round !== selectionRound.current) return;
          setGridSelection({ columns: CompactSelection.empty(), rows: rangesToRows(positionsToRanges(answer.positions)) });
          setSelection((s) => (s ? { ...s, hidden: answer.hidden } : s));
        },
        () => {},
      );
    }
    // The identity stands for the query.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [identity]);

  const firstReload = useRef(true);
  useEffect(() => {
    if (firstReload.current) {
      firstReload.current = false;
      return;
    }
    cache.current = new Map();
    inFlight.current.clear();
    setCacheVersion((v) => v + 1);
    fetchRef.current(true);
    void refreshSelection();
    // Only a new token reloads.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [reloadToken]);

  // ---- cell range ----
  const range: CellRange | null =
    gridSelection.rows.length === 0 && gridSelection.current ? gridSelection.current.range : null;
  const [menu, setMenu] = useState<Menu | null>(null);
  const rangeShown = range !== null && (range.width * range.height > 1 || menu?.kind === "cell");
  const rangeColumn = range ? shownIds[range.x] : undefined;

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

  function onCopyEvent(event: ClipboardEvent) {
    if (!range || !event.clipboardData) return;
    event.preventDefault();
    let complete = true;
    for (let i = range.y; i < range.y + range.height && complete; i++) complete = cache.current.has(i);
    if (complete) event.clipboardData.setData("text/plain", copyText(rangeValues(range, shownIds, rowAt)));
    else void copyRange();
  }

  function onPasteEvent(event: ClipboardEvent) {
    if (!range || !event.clipboardData) return;
    event.preventDefault();
    void runRangeAction("paste", parseClipboard(event.clipboardData.getData("text/plain")));
  }

  // The shown range answers ⌘C and ⌘V wherever the focus is, except in a field
  // that takes text itself (the search, a view name, a filter value).
  const clipboardHandlers = useRef({ copy: onCopyEvent, paste: onPasteEvent });
  clipboardHandlers.current = visible ? { copy: onCopyEvent, paste: onPasteEvent } : { copy: () => {}, paste: () => {} };
  useEffect(() => {
    const editable = (target: EventTarget | null) =>
      target instanceof HTMLElement && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));
    const copy = (event: ClipboardEvent) => !editable(event.target) && clipboardHandlers.current.copy(event);
    const paste = (event: ClipboardEvent) => !editable(event.target) && clipboardHandlers.current.paste(event);
    document.addEventListener("copy", copy);
    document.addEventListener("paste", paste);
    return () => {
      document.removeEventListener("copy", copy);
      document.removeEventListener("paste", paste);
    };
  }, []);

  const clearable = range !== null && shownIds.slice(range.x, range.x + range.width).every((id) => id === "ean13" || id === "reference");

  async function editColumn() {
    if (!range) return;
    const rows = CompactSelection.fromSingleSelection([range.y, range.y + range.height]);
    setGridSelection({ columns: CompactSelection.empty(), rows });
    const kind = bulkKindForColumn(rangeColumn);
    const answer = await requestSelection(rows);
    if (answer && kind && can(kind)) openBulk(kind, answer.ids);
  }

  function can(kind: BulkKind): boolean {
    const capability = CAPABILITY[kind];
    return capability === undefined || capabilities.has(capability);
  }

  function selectAllRows() {
    if (!total) return;
    changeGridSelection({ columns: CompactSelection.empty(), rows: CompactSelection.fromSingleSelection([0, total]) });
  }

  function onGridKeyDown(event: GridKeyEventArgs) {
    const command = event.metaKey || event.ctrlKey;
    const key = event.key.toLowerCase();
    if (command && key === "a") {
      event.preventDefault();
      selectAllRows();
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

  // ---- exports ----
  function exportRows(ids: number[]) {
    const columns = shownIds.filter((id) => id !== "imageId");
    client.catalogExport(queryRef.current, ids, columns).catch((failure: unknown) => onError(errorText(failure)));
  }

  // ---- grid widget ----
  const columns: GridColumn[] = useMemo(
    () =>
      shown.map((entry) => {
        const def = columnDef(entry.id)!;
        const arrow = sort.col === entry.id ? (sort.desc ? " ↓" : " ↑") : "";
        return { id: entry.id, title: def.title + arrow, width: entry.width };
      }),
    [shown, sort],
  );

  const getCellContent = useCallback(
    ([col, position]: Item): GridCell => {
      const row = cache.current.get(position);
      const id = shownIds[col];
      const def = id === undefined ? undefined : columnDef(id);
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
        copyData: typeof value === "boolean" ? (value ? "1" : "0") : value === null || value === undefined ? "" : String(value),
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
    },
    // cacheVersion makes the widget draw again when rows arrive.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [shownIds, profileId, cacheVersion],
  );

  function onHeaderClicked(col: number) {
    const id = shownIds[col];
    if (!id || !columnDef(id)?.sortable) return;
    setSort((s) => (s.col === id ? { col: id, desc: !s.desc } : { col: id, desc: false }));
  }

  function onHeaderContextMenu(_col: number, event: HeaderClickedEventArgs) {
    event.preventDefault();
    setMenu({ kind: "columns", place: { left: event.bounds.x + event.localEventX, top: event.bounds.y + event.localEventY } });
  }

  function onCellContextMenu([col, position]: Item, event: CellClickedEventArgs) {
    event.preventDefault();
    const x = event.bounds.x + event.localEventX;
    const y = event.bounds.y + event.localEventY;
    const windowSize = { width: window.innerWidth, height: window.innerHeight };
    const inRange =
      range !== null && col >= range.x && col < range.x + range.width && position >= range.y && position < range.y + range.height;
    if (inRange && col >= 0) {
      setMenu({ kind: "cell", place: clampMenu(x, y, windowSize, CELL_MENU_REACH) });
      return;
    }
    if (!gridSelection.rows.hasIndex(position)) {
      // The widget moves its current cell to the clicked one right after this
      // callback; the row is selected once it has.
      queueMicrotask(() =>
        changeGridSelection({ columns: CompactSelection.empty(), rows: CompactSelection.fromSingleSelection(position) }),
      );
    }
    setMenu({ kind: "row", place: clampMenu(x, y, windowSize, ROW_MENU_REACH), sub: false });
  }

  function onCellActivated([, position]: Item) {
    const row = cache.current.get(position);
    if (row) onOpenProduct?.(row.id);
  }

  // ---- view bar pieces ----
  const categoryList = useMemo(() => categoryOptions(categories), [categories]);
  const conditionCount = activeConditionCount(adv);
  const columnsButton = useRef<HTMLButtonElement>(null);

  function toggleFilters() {
    if (adv.conditions.length === 0) setAdv({ conditions: [newCondition(CATALOGUE_FIELDS[0])], any: false });
    setAdvOpen((open) => !open);
  }

  // ---- texts ----
  const rowCount = total ?? 0;
  const selectedCount = selection?.stats.count ?? 0;
  const hiddenCount = selection?.hidden.length ?? 0;
  const distinctIds = selection ? new Set(selection.ids).size : 0;
  const stats = range && rangeShown ? rangeStats(range, rangeColumn, rowAt) : null;

  function bulkButton(label: string, kind: BulkKind) {
    const allowed = can(kind);
    return (
      <button
        type="button"
        className="btn sm dk"
        disabled={!allowed}
        title={allowed ? undefined : capabilities.tooltip}
        onClick={() => selection && openBulk(kind, selection.ids)}
      >
        {label}
      </button>
    );
  }

  function menuEntry(label: string, action: () => void, options: { hint?: string; disabled?: boolean; title?: string } = {}) {
    return (
      <div
        role="menuitem"
        className="mi"
        aria-disabled={options.disabled ? true : undefined}
        title={options.title}
        onClick={() => {
          if (options.disabled) return;
          setMenu(null);
          action();
        }}
      >
        <span>{label}</span>
        {options.hint && <span className="sk">{options.hint}</span>}
      </div>
    );
  }

  function bulkEntry(label: string, kind: BulkKind, hint?: string) {
    const allowed = can(kind);
    return menuEntry(label, () => selection && openBulk(kind, selection.ids), {
      hint,
      disabled: !selection || !allowed,
      title: allowed ? undefined : capabilities.tooltip,
    });
  }

  return (
    <div className={visible ? "catalogue" : "catalogue parked"} data-testid="catalogue">
      <div className="viewbar">
        <span className="vtabs" role="tablist" aria-label="Vues">
          {allViews.map((view) => {
            const current = view.name === viewName;
            const saved = views.includes(view);
            return (
              <span key={(saved ? "s:" : "b:") + view.name} className={current ? "vtab on" : "vtab"}>
                <button type="button" role="tab" aria-selected={current} className="linkish plain vname" onClick={() => chooseView(view)}>
                  {view.name}
                </button>
                {current && currentDiffers && (
                  <span className="vmod" title="Modifiée">
                    •
                  </span>
                )}
                {saved && (
                  <button type="button" className="linkish plain vdel" aria-label={`Supprimer la vue ${view.name}`} onClick={() => removeView(view.name)}>
                    ✕
                  </button>
                )}
              </span>
            );
          })}
        </span>
        {naming === null ? (
          <button type="button" className="btn sm ghost" onClick={() => setNaming("")}>
            + Enregistrer la vue
          </button>
        ) : (
          <span className="vsave">
            <input
              className="input-sm"
              placeholder="Nom de la vue"
              autoFocus
              value={naming}
              onChange={(e) => setNaming(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Escape") setNaming(null);
                if (e.key === "Enter" && canSaveAs(naming)) storeView(naming);
              }}
            />
            <button type="button" className="btn sm pri" disabled={!canSaveAs(naming)} onClick={() => storeView(naming)}>
              Enregistrer
            </button>
            <button type="button" className="btn sm" onClick={() => setNaming(null)}>
              Annuler
            </button>
          </span>
        )}
        {currentIsSaved && currentDiffers && (
          <button type="button" className="btn sm" onClick={() => storeView(viewName)}>
            Mettre à jour la vue
          </button>
        )}
        <span className="vsel">
          <select
            className="input-sm"
            aria-label="Catégorie"
            value={category === null ? "" : String(category)}
            onChange={(e) => setCategory(e.target.value === "" ? null : Number(e.target.value))}
          >
            <option value="">Toutes les catégories</option>
            {categoryList.map((c) => (
              <option key={c.id} value={c.id}>
                {c.label}
              </option>
            ))}
          </select>
          <button type="button" className={conditionCount > 0 ? "btn sm on" : "btn sm"} onClick={toggleFilters}>
            {conditionCount > 0 ? `Filtres · ${conditionCount}` : "Filtres"}
          </button>
          <button
            type="button"
            className="btn sm"
            ref={columnsButton}
            onClick={() => {
              const box = columnsButton.current?.getBoundingClientRect();
              if (box) setMenu({ kind: "columns", place: columnMenuPlace(box) });
            }}
          >
            Colonnes
          </button>
          <button type="button" className="btn sm" title="Tous les produits du filtre, colonnes visibles" onClick={() => exportRows([])}>
            Exporter la vue
          </button>
        </span>
      </div>

      {advOpen && (
        <AdvancedFilterPanel filter={adv} onChange={setAdv} onClose={() => setAdvOpen(false)} categories={categoryList} />
      )}

      {selection && (
        <div className="selbar" data-testid="selbar">
          <span>
            {formatInteger(selectedCount)} sélectionné{plural(selectedCount)}
          </span>
          <span className="muted">
            sur {formatInteger(rowCount)} filtrés
            {hiddenCount > 0 && ` · dont ${formatInteger(hiddenCount)} masqué${plural(hiddenCount)} par le filtre`}
          </span>
          <span className="grow" />
          {bulkButton("Prix…", "price")}
          {bulkButton("Activer / désactiver", "active")}
          {bulkButton("Stock…", "stock")}
          {bulkButton("Catégories…", "categories")}
          {bulkButton("Affecter une valeur…", "value")}
          {bulkButton("Autres champs…", "extra")}
          {bulkButton("Campagne…", "promo")}
          {bulkButton("Déclinaisons…", "combos")}
          {bulkButton("Textes / SEO…", "texts")}
          {bulkButton("Dupliquer…", "duplicate")}
          <button type="button" className="btn sm dk" onClick={() => exportRows(selection.ids)}>
            Exporter (CSV)
          </button>
          <button type="button" className="btn sm dk" onClick={clearSelection}>
            Tout désélectionner
          </button>
        </div>
      )}

      <div className="grid-wrap">
        <DataEditor
          ref={gridRef}
          width="100%"
          height="100%"
          columns={columns}
          rows={rowCount}
          getCellContent={getCellContent}
          onVisibleRegionChanged={onVisibleRegionChanged}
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
        />
      </div>

      <div className="status" role="status" data-testid="status">
        <span>
          {formatInteger(rowCount)} ligne{plural(rowCount)}
        </span>
        {selection && (
          <>
            <span>Nombre : {formatInteger(selection.stats.count)}</span>
            <span>Σ prix HT : {formatDecimal(selection.stats.sumPrice, 2, 6)}</span>
            <span>Moyenne : {formatDecimal(selection.stats.avgPrice, 2, 6)}</span>
            <span>Σ stock : {formatInteger(selection.stats.sumStock)}</span>
          </>
        )}
        {info && total !== null && total !== info.count && <span>sur {formatInteger(info.count)} en cache</span>}
        {syncing && progress && (
          <span>
            {progress.mode === "full" ? "Synchro complète" : "Synchro"} {formatInteger(progress.done)}/{formatInteger(progress.total)}
          </span>
        )}
        {stats && (
          <>
            <span>Nombre : {formatInteger(stats.cells)}</span>
            {stats.numbers && (
              <>
                <span>Somme : {formatDecimal(stats.numbers.sum)}</span>
                <span>Moyenne : {formatDecimal(stats.numbers.mean)}</span>
                <span>Min : {formatDecimal(stats.numbers.min)}</span>
                <span>Max : {formatDecimal(stats.numbers.max)}</span>
              </>
            )}
          </>
        )}
        <span className="grow" />
        <span>{rangeShown ? "⌘C · ⌘V · ⌘D recopier · clic droit" : "⌘C · sélection par numéros de ligne"}</span>
      </div>

      {menu && (
        <div
          className="menu-veil"
          data-testid="menu-veil"
          onClick={() => setMenu(null)}
          onContextMenu={(e) => {
            e.preventDefault();
            setMenu(null);
          }}
        />
      )}

      {menu?.kind === "columns" && (
        <div className="cm cm-cols" role="menu" style={{ left: menu.place.left, top: menu.place.top }}>
          <div className="cm-head">Colonnes affichées · glisser un en-tête pour déplacer</div>
          {layout.map((entry) => (
            <label key={entry.id} className="mi">
              <input
                type="checkbox"
                checked={!entry.hidden}
                onChange={(e) => {
                  const next = setColumnHidden(layout, entry.id, !e.target.checked);
                  if (next) changeLayout(next);
                }}
              />
              <span>{columnDef(entry.id)?.menuLabel ?? entry.id}</span>
            </label>
          ))}
          <div className="sep" />
          {menuEntry("Disposition par défaut", () => changeLayout(defaultLayout()))}
        </div>
      )}

      {menu?.kind === "cell" && range && (
        <div className="cm" role="menu" style={{ left: menu.place.left, top: menu.place.top }}>
          <div className="cm-head">{cellMenuHeading(range, shownIds)}</div>
          {menuEntry("Copier", () => void copyRange(), { hint: "⌘C" })}
          {menuEntry("Coller", () => void pasteFromClipboard(), { hint: "⌘V" })}
          {menuEntry("Recopier vers le bas", () => void runRangeAction("fill"), { hint: "⌘D", disabled: range.height < 2 })}
          {menuEntry("Incrémenter la série", () => void runRangeAction("increment"), { disabled: range.height < 2 })}
          <div className="sep" />
          {menuEntry(editColumnLabel(rangeColumn, range.height), () => void editColumn(), { hint: "⌘E" })}
          {menuEntry("Effacer", () => void runRangeAction("clear"), { hint: "⌫", disabled: !clearable })}
          <div className="sep" />
          {rangeColumn && columnDef(rangeColumn)?.sortable && (
            <>
              {menuEntry("Trier croissant", () => setSort({ col: rangeColumn, desc: false }))}
              {menuEntry("Trier décroissant", () => setSort({ col: rangeColumn, desc: true }))}
            </>
          )}
          {menuEntry("Masquer la colonne", () => {
            const next = rangeColumn ? setColumnHidden(layout, rangeColumn, true) : null;
            if (next) changeLayout(next);
          })}
        </div>
      )}

      {menu?.kind === "row" && (
        <>
          <div className="cm" role="menu" style={{ left: menu.place.left, top: menu.place.top }}>
            <div className="cm-head">{rowMenuHeading(selectionPending || !selection ? null : selection.stats.count)}</div>
            <div
              role="menuitem"
              aria-haspopup="menu"
              aria-expanded={menu.sub}
              aria-disabled={!selection ? true : undefined}
              className={menu.sub ? "mi hot" : "mi"}
              onMouseEnter={() => selection && setMenu({ ...menu, sub: true })}
              onClick={() => selection && setMenu({ ...menu, sub: !menu.sub })}
            >
              <span>Modifier en masse</span>
              <span className="sk">›</span>
            </div>
            {menuEntry("Déclinaisons…", () => selection && openBulk("combinations", selection.ids), {
              hint: "générer",
              disabled: distinctIds !== 1,
              title: distinctIds !== 1 ? "Un seul produit à la fois" : undefined,
            })}
            {bulkEntry("Déclinaisons en masse…", "combos", "stock · prix · réf.")}
            {bulkEntry("Dupliquer…", "duplicate", "copies désactivées")}
            {bulkEntry("Copier les images d'un produit…", "copyImages")}
            {menuEntry("Exporter la sélection (CSV)", () => selection && exportRows(selection.ids), { disabled: !selection })}
            <div className="sep" />
            {menuEntry("Vider la sélection", clearSelection, { hint: "Échap", disabled: !selection })}
          </div>
          {menu.sub && (
            <div className="cm sub" role="menu" style={{ left: menu.place.left + 344, top: menu.place.top + 30 }}>
              {bulkEntry("Prix…", "price", "% · € · arrondi")}
              {bulkEntry("Activer / désactiver…", "active")}
              {bulkEntry("Stock…", "stock", "fixer · ajuster")}
              {bulkEntry("Catégories…", "categories", "ajouter · retirer")}
              {bulkEntry("Textes et SEO…", "texts", "modèle · remplacer")}
              {bulkEntry("Affecter une valeur à un champ…", "value", "réf. · EAN · poids")}
              {bulkEntry("Autres champs…", "extra", "visibilité · dimensions · taxe")}
              {bulkEntry("Campagne de prix spécifiques…", "promo", "−% · dates")}
            </div>
          )}
        </>
      )}
    </div>
  );
}

export { COLUMN_TITLES } from "./columns";
export { AdvancedFilterPanel } from "./AdvancedFilterPanel";
export { evaluateFilter, normaliseFilter } from "./filter";
export { COLUMNS };
