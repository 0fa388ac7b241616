// The rows of the live query, fetched around the visible region and kept by
// position. A new query or a reload drops them all; far rows are let go once
// the cache grows large.

import type { DataEditorRef, Rectangle } from "@glideapps/glide-data-grid";
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from "react";

import type { CommandClient } from "../../api/client";
import type { GridQuery, GridRow } from "../../api/types";
import { withPage } from "./query";
import { fetchWindow } from "./ranges";
import type { LiveQuery } from "./useGridQuery";

// Beyond this many cached rows, rows far from the view are let go.
const CACHE_SOFT_LIMIT = 20_000;
const CACHE_KEEP_AROUND = 5_000;
const PAGE_CAP = 1_000;

export interface RowCacheOptions {
  client: CommandClient;
  query: GridQuery;
  identity: string;
  live: MutableRefObject<LiveQuery>;
  /** Whenever it changes the cached rows are dropped and the visible ones fetched again. */
  reloadToken: number;
  /** Once the rows have started over for a new query. */
  onNewQuery: (query: GridQuery, identity: string) => void;
  /** Once the rows have started over for a reload of the same query. */
  onReload: () => void;
}

export function useRowCache({ client, query, identity, live, reloadToken, onNewQuery, onReload }: RowCacheOptions) {
  const cache = useRef(new Map<number, GridRow>());
  const inFlight = useRef(new Set<string>());
  const region = useRef({ y: 0, height: 30 });
  const [total, setTotal] = useState<number | null>(null);
  const totalRef = useRef<number | null>(null);
  const [cacheVersion, setCacheVersion] = useState(0);
  const gridRef = useRef<DataEditorRef>(null);

  const rowAt = useCallback((position: number) => cache.current.get(position), []);

  /** Whether every row from `first` on, `count` of them, is cached. */
  const hasRows = useCallback((first: number, count: number) => {
    for (let i = first; i < first + count; i++) if (!cache.current.has(i)) return false;
    return true;
  }, []);

  // Asks for the rows around the visible region, unless they are all cached already.
  const fetchRegion = useCallback(
    (force = false) => {
      const { offset, limit } = fetchWindow(region.current.y, region.current.height);
      const key = live.current.identity;
      const known = totalRef.current;
      if (!force && known !== null && hasRows(offset, Math.min(offset + limit, known) - offset)) return;
      const request = `${key}|${offset}|${limit}`;
      if (inFlight.current.has(request)) return;
      inFlight.current.add(request);
      client.catalogQuery(withPage(live.current.query, offset, limit)).then(
        (page) => {
          inFlight.current.delete(request);
          if (live.current.identity !== key) return;
          const rows = cache.current;
          if (rows.size > CACHE_SOFT_LIMIT) {
            for (const position of rows.keys()) {
              if (position < offset - CACHE_KEEP_AROUND || position > offset + limit + CACHE_KEEP_AROUND)
                rows.delete(position);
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
    [client, live, hasRows],
  );

  const fetchRef = useRef(fetchRegion);
  fetchRef.current = fetchRegion;

  const onVisibleRegionChanged = useCallback((range: Rectangle) => {
    region.current = { y: range.y, height: range.height };
    fetchRef.current();
  }, []);

  // Rows that a range action needs but the cache lacks come from one query.
  // False when the query changed meanwhile: the rows read would be another query's.
  const ensureRows = useCallback(
    async (first: number, count: number) => {
      const key = live.current.identity;
      if (hasRows(first, count)) return true;
      for (let offset = first; offset < first + count; offset += PAGE_CAP) {
        const limit = Math.min(PAGE_CAP, first + count - offset);
        const page = await client.catalogQuery(withPage(live.current.query, offset, limit));
        if (live.current.identity !== key) return false;
        page.rows.forEach((row, i) => cache.current.set(offset + i, row));
      }
      return true;
    },
    [client, live, hasRows],
  );

  // A new query: rows start over from the first.
  useEffect(() => {
    if (live.current.identity === identity && cache.current.size > 0) return;
    live.current = { query, identity };
    cache.current = new Map();
    inFlight.current.clear();
    totalRef.current = null;
    setCacheVersion((v) => v + 1);
    region.current = { y: 0, height: region.current.height };
    gridRef.current?.scrollTo(0, 0, "vertical");
    fetchRef.current(true);
    onNewQuery(query, identity);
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
    onReload();
    // Only a new token reloads.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [reloadToken]);

  return { gridRef, rowAt, hasRows, total, cacheVersion, onVisibleRegionChanged, ensureRows };
}
