import { formatDayMonth, formatHourMinute } from "../../format";

export interface Freshness {
  text: string;
  stale: boolean;
}

/** The top bar's label for a cache synchronised at `lastSyncAt` (seconds), judged at `nowSeconds`. */
export function freshness(lastSyncAt: number | null, staleHours: number, nowSeconds: number): Freshness {
  if (lastSyncAt === null) return { text: "Jamais synchronisé", stale: true };
  return {
    text: `Données du ${formatDayMonth(lastSyncAt)} à ${formatHourMinute(lastSyncAt)}`,
    stale: nowSeconds - lastSyncAt > staleHours * 3600,
  };
}
