// The line under the grid: the row count, the selection's or the range's
// figures, the cache's size beside the filter's and the synchronisation's progress.

import type { CatalogInfo, Progress, Selection } from "../../api/types";
import { formatDecimal, formatInteger, plural } from "../../format";
import type { RangeStats } from "./cellActions";
import { statusHint } from "./shortcuts";

interface StatusBarProps {
  rowCount: number;
  /** Rows of the query once known; compared with the cache's count. */
  total: number | null;
  info: CatalogInfo | null;
  selection: Selection | null;
  stats: RangeStats | null;
  rangeShown: boolean;
  syncing: boolean;
  progress: Progress | null;
}

export function StatusBar({ rowCount, total, info, selection, stats, rangeShown, syncing, progress }: StatusBarProps) {
  return (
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
          {progress.mode === "full" ? "Synchro complète" : "Synchro"} {formatInteger(progress.done)}/
          {formatInteger(progress.total)}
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
      <span data-testid="status-hint">{statusHint(rangeShown)}</span>
    </div>
  );
}
