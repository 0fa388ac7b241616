import { useSyncExternalStore } from "react";

// Page-wide count of command calls that have run for longer than SLOW_AFTER_MS
// and have not ended. Quick calls never touch it, so the indicator does not
// flicker on every keystroke-driven query.

export const SLOW_AFTER_MS = 300;

let count = 0;
const watchers = new Set<() => void>();

function change(delta: number): void {
  count += delta;
  for (const watcher of [...watchers]) watcher();
}

export function busyCount(): number {
  return count;
}

export function watchBusy(watcher: () => void): () => void {
  watchers.add(watcher);
  return () => {
    watchers.delete(watcher);
  };
}

/** Runs `call`, counting it as busy from SLOW_AFTER_MS until it settles either way. */
export async function trackBusy<T>(call: () => Promise<T>): Promise<T> {
  let slow = false;
  const timer = setTimeout(() => {
    slow = true;
    change(+1);
  }, SLOW_AFTER_MS);
  try {
    return await call();
  } finally {
    clearTimeout(timer);
    if (slow) change(-1);
  }
}

export function useBusyCount(): number {
  return useSyncExternalStore(watchBusy, busyCount, busyCount);
}

/** The pill's text for a count above 0. */
export function busyLabel(busy: number): string {
  return busy >= 2 ? `Chargement… (${busy})` : "Chargement…";
}
