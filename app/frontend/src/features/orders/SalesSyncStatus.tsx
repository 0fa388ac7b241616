// The local sales copy kept current: one small status, shared by the screens
// that read orders or customers.

import { useCallback, useState } from "react";

import { commands } from "../../api/client";
import { useEvent } from "../../api/events";
import type { Progress, SalesReport } from "../../api/types";
import { useAsyncAction } from "../../state/asyncAction";
import { copyTimeLabel, newestCopyTime, syncChangedCopy, syncLabel } from "./rules";

export interface SalesSyncHandle {
  run: (full?: boolean) => Promise<SalesReport | null | undefined>;
  running: boolean;
  error: string | null;
  label: string | null;
  /** The copy's time after the last run, shown while the list read before it is kept. */
  cachedAt: number | null;
}

/**
 * Runs "sales_sync" and then `reload` when the run changed the copy: a run
 * that found nothing new leaves the list as it was read, only newer. Follows
 * its progress while the owning screen is shown.
 */
export function useSalesSyncStatus(reload: () => Promise<unknown>): SalesSyncHandle {
  const [progress, setProgress] = useState<Progress | null>(null);
  const [cachedAt, setCachedAt] = useState<number | null>(null);
  useEvent("sales-progress", setProgress);
  const action = useAsyncAction(async (full: boolean) => {
    try {
      return await commands.salesSync(full);
    } finally {
      setProgress(null);
    }
  });
  const { run: runAction } = action;
  const run = useCallback(
    async (full = false) => {
      const result = await runAction(full);
      if (result) setCachedAt(result.cachedAt);
      if (result && syncChangedCopy(result)) await reload();
      return result;
    },
    [runAction, reload],
  );
  return {
    run,
    running: action.running,
    error: action.error,
    label: syncLabel(action.running, progress),
    cachedAt,
  };
}

/** The copy-time area: spinner while busy, the sync label or the time of the data. */
export function SalesSyncStatus(props: {
  sync: SalesSyncHandle;
  loading: boolean;
  cachedAt: number | null;
  loadedAt: number | null;
}) {
  const busy = props.loading || props.sync.running;
  return (
    <span
      className="copy-time muted small"
      data-testid="copy-time"
      title="Les commandes à traiter sont toujours affichées, quelle que soit leur date"
    >
      <span className={busy ? "spinner" : "dot-ok"} aria-hidden="true" />
      {props.sync.label ?? copyTimeLabel(newestCopyTime(props.cachedAt, props.sync.cachedAt), props.loadedAt)}
    </span>
  );
}
