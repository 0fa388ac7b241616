// The catalogue query of the current view, settled: typing in the search or
// in a filter asks again only once it pauses.

import { useEffect, useMemo, useRef, useState, type MutableRefObject } from "react";

import type { GridQuery } from "../../api/types";
import { buildQuery } from "./query";
import type { ViewState } from "./views";

const SEARCH_DELAY_MS = 250;
const FILTER_DELAY_MS = 300;

/** The query the cached rows and the selection belong to, and its identity (its JSON text). */
export interface LiveQuery {
  query: GridQuery;
  identity: string;
}

function useDebounced<T>(value: T, delay: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), delay);
    return () => clearTimeout(timer);
  }, [value, delay]);
  return settled;
}

/**
 * `query` and `identity` follow the view; `live` holds the query whose rows
 * are shown, which the row cache moves on once it starts over. An answer to a
 * query that is no longer live is dropped.
 */
export function useGridQuery(view: ViewState) {
  const { active, quick, category, sort } = view;
  const settledSearch = useDebounced(view.search, SEARCH_DELAY_MS);
  const settledAdv = useDebounced(view.adv, FILTER_DELAY_MS);
  const query = useMemo(
    () => buildQuery({ search: settledSearch, active, quick, category, adv: settledAdv, sort }),
    [settledSearch, active, quick, category, settledAdv, sort],
  );
  const identity = JSON.stringify(query);
  const live: MutableRefObject<LiveQuery> = useRef({ query, identity });
  return { query, identity, live };
}
