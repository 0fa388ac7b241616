import type { Progress } from "../../api/types";
import { formatInteger } from "../../format";

/** The share of the bar before the first progress event, so the bar is seen to exist. */
const STARTING_SHARE = 0.03;

export function firstSyncShare(progress: Progress | null): number {
  if (!progress) return STARTING_SHARE;
  if (progress.total <= 0) return 0;
  return Math.min(1, progress.done / progress.total);
}

export function FirstSync({ progress }: { progress: Progress | null }) {
  const percent = `${(firstSyncShare(progress) * 100).toFixed(1)}%`;
  return (
    <div className="first-sync" data-testid="first-sync">
      <div className="h2">Première synchronisation</div>
      <div className="muted">Le catalogue est copié sur ce poste ; les ouvertures suivantes seront instantanées.</div>
      <div
        className="bar"
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={progress?.total ?? 0}
        aria-valuenow={progress?.done ?? 0}
      >
        <div style={{ width: percent }} />
      </div>
      <div className="small muted" data-testid="first-sync-count">
        {progress ? `${formatInteger(progress.done)} / ${formatInteger(progress.total)} produits` : "Connexion…"}
      </div>
    </div>
  );
}
