// The view bar's state: the saved views, the column layout, and the filters
// and sort a view carries. Views and layout are saved through "views_set",
// and only once the saved views of this opening have been read.

import { useCallback, useEffect, useMemo, useState } from "react";

import { VIEWS_NOT_READ, type CommandClient } from "../../api/client";
import type { CategoryNode } from "../../api/types";
import { errorText } from "../../errors";
import { defaultLayout, mergeLayout, shownColumns, type ColumnLayout } from "./columns";
import { activeConditionCount, CATALOGUE_FIELDS, EMPTY_FILTER, newCondition, type AdvancedFilter } from "./filter";
import { categoryOptions } from "./query";
import {
  ALL_CATALOGUE,
  BUILT_IN_VIEWS,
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

export interface ViewBarOptions {
  client: CommandClient;
  /** The "views_get" document once it has answered for this opening, else null. */
  savedViews: { views: unknown[]; cols: unknown[] | null } | null;
  /** Each new object sets the category filter. */
  categoryFilter?: { id: number | null } | null;
  categories: readonly CategoryNode[];
  /** The top bar's search and active filter, which views set too. */
  search: string;
  onSearch: (text: string) => void;
  active: boolean | null;
  onActive: (active: boolean | null) => void;
  onError: (text: string) => void;
}

export function useViewBar(options: ViewBarOptions) {
  const { client, savedViews, categoryFilter, categories, search, onSearch, active, onActive, onError } = options;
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

  /** Sets the layout; `save` false for the steps of a resize, saved once it ends. */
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
  const categoryList = useMemo(() => categoryOptions(categories), [categories]);
  const conditionCount = activeConditionCount(adv);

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

  function toggleFilters() {
    if (adv.conditions.length === 0) setAdv({ conditions: [newCondition(CATALOGUE_FIELDS[0])], any: false });
    setAdvOpen((open) => !open);
  }

  return {
    state,
    views,
    allViews,
    viewName,
    currentDiffers,
    currentIsSaved,
    chooseView,
    storeView,
    removeView,
    naming,
    setNaming,
    layout,
    changeLayout,
    shown,
    shownIds,
    category,
    setCategory,
    categoryList,
    sort,
    setSort,
    adv,
    setAdv,
    advOpen,
    setAdvOpen,
    toggleFilters,
    conditionCount,
  };
}

export type ViewBarState = ReturnType<typeof useViewBar>;
