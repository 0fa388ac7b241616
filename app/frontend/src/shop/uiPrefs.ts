import { useEffect, useSyncExternalStore } from "react";

import { commands } from "../api/client";

/**
 * The open shop's page preferences. The back end keeps them as opaque JSON
 * text; keys this page does not know are carried along unchanged, so a newer
 * page's settings survive a save by this one.
 */
export interface UiPrefs {
  /** Age in hours after which the catalogue's freshness label warns. */
  staleHours: number;
  /** Order state the picking screen prepares; null: automatic. */
  prepareStateId: number | null;
  /** Order state set after shipping; null: automatic. */
  shippedStateId: number | null;
  [other: string]: unknown;
}

export const UI_PREFS_DEFAULTS: Readonly<UiPrefs> = Object.freeze({
  staleHours: 4,
  prepareStateId: null,
  shippedStateId: null,
});

function isStateId(value: unknown): value is number | null {
  return value === null || (typeof value === "number" && Number.isInteger(value) && value >= 0);
}

// A known key holding a value of the wrong type keeps its default: the
// screens do arithmetic with these values.
const CHECKS: Record<string, (value: unknown) => boolean> = {
  staleHours: (value) => typeof value === "number" && Number.isFinite(value),
  prepareStateId: isStateId,
  shippedStateId: isStateId,
};

/** The stored text (or null) laid over the defaults; unreadable text gives the defaults. */
export function parseUiPrefs(text: string | null): UiPrefs {
  let stored: unknown = {};
  if (text !== null) {
    try {
      stored = JSON.parse(text);
    } catch {
      return { ...UI_PREFS_DEFAULTS };
    }
  }
  if (stored === null || typeof stored !== "object" || Array.isArray(stored)) return { ...UI_PREFS_DEFAULTS };
  const prefs: UiPrefs = { ...UI_PREFS_DEFAULTS };
  for (const [key, value] of Object.entries(stored)) {
    const check = CHECKS[key];
    if (!check || check(value)) prefs[key] = value;
  }
  return prefs;
}

/** What the store needs of the command client. */
export interface PrefsCommands {
  prefsGet(): Promise<string | null>;
  prefsSet(prefs: string): Promise<unknown>;
}

export class UiPrefsStore {
  private cached: UiPrefs | undefined;
  private loading: Promise<UiPrefs> | undefined;
  // Bumped by forget(): a load begun for the previous shop must not fill the
  // cache of the next one.
  private generation = 0;
  private readonly watchers = new Set<() => void>();

  constructor(private readonly client: PrefsCommands = commands) {}

  /** The cached document, or the defaults before the first load. */
  current = (): UiPrefs => this.cached ?? UI_PREFS_DEFAULTS;

  /** Whether a document is cached. */
  loaded = (): boolean => this.cached !== undefined;

  subscribe = (watcher: () => void): (() => void) => {
    this.watchers.add(watcher);
    return () => {
      this.watchers.delete(watcher);
    };
  };

  /** The cached document, read from the back end the first time; never fails. */
  load(): Promise<UiPrefs> {
    if (this.cached) return Promise.resolve(this.cached);
    if (this.loading) return this.loading;
    const generation = this.generation;
    const loading = this.client.prefsGet().then(parseUiPrefs, () => ({ ...UI_PREFS_DEFAULTS }));
    this.loading = loading;
    return loading.then((prefs) => {
      if (generation !== this.generation) return prefs;
      this.loading = undefined;
      if (!this.cached) {
        this.cached = prefs;
        this.notify();
      }
      return this.cached;
    });
  }

  /** Stores `prefs`; only once the back end has kept it does it become the current document. */
  async save(prefs: UiPrefs): Promise<void> {
    const generation = this.generation;
    await this.client.prefsSet(JSON.stringify(prefs));
    if (generation !== this.generation) return;
    this.cached = prefs;
    this.notify();
  }

  /** Drops the cache: the preferences belong to the shop that was open. */
  forget(): void {
    this.generation += 1;
    this.cached = undefined;
    this.loading = undefined;
    this.notify();
  }

  private notify(): void {
    for (const watcher of [...this.watchers]) watcher();
  }
}

export const uiPrefs = new UiPrefsStore();

/** The current preferences for a view, renewed whenever they are loaded or saved. */
export function useUiPrefs(store: UiPrefsStore = uiPrefs): UiPrefs {
  const prefs = useSyncExternalStore(store.subscribe, store.current, store.current);
  // Runs again after forget(), which hands out the defaults until the next
  // shop's document is read.
  useEffect(() => {
    if (!store.loaded()) void store.load();
  }, [store, prefs]);
  return prefs;
}
