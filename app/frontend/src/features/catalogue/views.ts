// Named views of the catalogue: the built-in ones, the user's saved ones, the
// document they are stored in, and whether the current state differs.

import { mergeLayout, sameLayout, type ColumnLayout } from "./columns";
import { normaliseFilter, type AdvancedFilter, type FilterCondition } from "./filter";

export type QuickFilter = "stockZero" | "belowCost" | "noEan";

export interface SortState {
  col: string;
  desc: boolean;
}

/** What a view fixes of the grid's query. */
export interface ViewState {
  /** As typed (views compare it untrimmed). */
  search: string;
  active: boolean | null;
  quick: QuickFilter | null;
  category: number | null;
  sort: SortState;
  adv: AdvancedFilter;
}

export interface SavedView extends ViewState {
  name: string;
  cols?: ColumnLayout;
}

export interface SavedViews {
  views: SavedView[];
  cols: ColumnLayout;
}

export const DEFAULT_SORT: SortState = { col: "id", desc: false };

function builtIn(name: string, quick: QuickFilter | null): SavedView {
  return {
    name,
    search: "",
    active: null,
    quick,
    category: null,
    sort: DEFAULT_SORT,
    adv: { conditions: [], any: false },
  };
}

export const BUILT_IN_VIEWS: readonly SavedView[] = [
  builtIn("Tout le catalogue", null),
  builtIn("Stock à zéro", "stockZero"),
  builtIn("Sous le prix d'achat", "belowCost"),
  builtIn("Sans EAN", "noEan"),
];

export const ALL_CATALOGUE = BUILT_IN_VIEWS[0].name;

export function isBuiltInName(name: string): boolean {
  return BUILT_IN_VIEWS.some((v) => v.name === name);
}

/** A name under which the current state may be saved. */
export function canSaveAs(name: string): boolean {
  return name.trim() !== "" && !isBuiltInName(name);
}

function sameFilter(a: AdvancedFilter, b: AdvancedFilter): boolean {
  return JSON.stringify(normaliseFilter(a)) === JSON.stringify(normaliseFilter(b));
}

/** Whether the current state and layout differ from a view. */
export function viewDiffers(state: ViewState, layout: ColumnLayout, view: SavedView): boolean {
  return (
    state.search !== view.search ||
    state.active !== view.active ||
    state.quick !== view.quick ||
    state.category !== view.category ||
    state.sort.col !== view.sort.col ||
    state.sort.desc !== view.sort.desc ||
    !sameFilter(state.adv, view.adv) ||
    (view.cols !== undefined && !sameLayout(view.cols, layout))
  );
}

/** The saved views with the current state stored under `name`; one of the same name goes. */
export function saveView(
  views: readonly SavedView[],
  name: string,
  state: ViewState,
  layout: ColumnLayout,
): SavedView[] {
  const view: SavedView = {
    search: state.search,
    active: state.active,
    quick: state.quick,
    category: state.category,
    sort: { ...state.sort },
    adv: normaliseFilter(state.adv),
    name,
    cols: layout.map((entry) => ({ ...entry })),
  };
  return [...views.filter((v) => v.name !== name), view];
}

export function deleteView(views: readonly SavedView[], name: string): SavedView[] {
  return views.filter((v) => v.name !== name);
}

function readConditions(value: unknown): FilterCondition[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((c): c is Record<string, unknown> => c !== null && typeof c === "object")
    .filter((c) => typeof c.field === "string" && typeof c.op === "string")
    .map((c) => ({ field: c.field as string, op: c.op as string, value: typeof c.value === "string" ? c.value : "" }));
}

const QUICKS: ReadonlySet<unknown> = new Set(["stockZero", "belowCost", "noEan"]);

function readView(value: unknown): SavedView | null {
  if (value === null || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (typeof v.name !== "string") return null;
  const sort = (v.sort ?? {}) as Record<string, unknown>;
  const adv = (v.adv ?? {}) as Record<string, unknown>;
  const view: SavedView = {
    name: v.name,
    search: typeof v.search === "string" ? v.search : "",
    active: typeof v.active === "boolean" ? v.active : null,
    quick: QUICKS.has(v.quick) ? (v.quick as QuickFilter) : null,
    category: typeof v.category === "number" && Number.isInteger(v.category) ? v.category : null,
    sort: { col: typeof sort.col === "string" ? sort.col : "id", desc: sort.desc === true },
    adv: { conditions: readConditions(adv.conditions), any: adv.any === true },
  };
  if (Array.isArray(v.cols)) view.cols = mergeLayout(v.cols);
  return view;
}

/** The stored document's parts checked: unreadable views dropped, the layout fitted to the column table. */
export function readSavedViews(document: { views?: unknown; cols?: unknown }): SavedViews {
  const views = Array.isArray(document.views)
    ? document.views.map(readView).filter((v): v is SavedView => v !== null && !isBuiltInName(v.name))
    : [];
  return { views, cols: mergeLayout(document.cols) };
}

/** The stored text; null or an unreadable text counts as an empty document. */
export function parseSavedViews(text: string | null): SavedViews {
  let document: Record<string, unknown> = {};
  if (text !== null) {
    try {
      const parsed: unknown = JSON.parse(text);
      if (parsed !== null && typeof parsed === "object" && !Array.isArray(parsed))
        document = parsed as Record<string, unknown>;
    } catch {
      // An unreadable document is treated like an absent one.
    }
  }
  return readSavedViews(document);
}

export function savedViewsText(document: SavedViews): string {
  return JSON.stringify({ views: document.views, cols: document.cols });
}
