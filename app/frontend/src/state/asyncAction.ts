import { useCallback, useRef, useState, useSyncExternalStore } from "react";

import { errorText } from "../errors";
import { SLOW_AFTER_MS } from "./busy";

export interface AsyncActionState {
  running: boolean;
  /** Set once the current run has lasted SLOW_AFTER_MS. */
  slow: boolean;
  /** French text of the last failure, or null. */
  error: string | null;
}

const IDLE: AsyncActionState = { running: false, slow: false, error: null };

/**
 * Wraps one operation of a view (a button, a load): a run while another is in
 * progress does nothing, and a failure becomes `error` instead of a rejection,
 * so callers never need a catch.
 */
export class AsyncAction<Args extends unknown[], Result> {
  private state: AsyncActionState = IDLE;
  private inProgress = false;
  private readonly watchers = new Set<() => void>();

  constructor(private readonly operation: (...args: Args) => Promise<Result>) {}

  get running(): boolean {
    return this.state.running;
  }
  get slow(): boolean {
    return this.state.slow;
  }
  get error(): string | null {
    return this.state.error;
  }

  /** The current state; a new object after every change, for React. */
  snapshot = (): AsyncActionState => this.state;

  subscribe = (watcher: () => void): (() => void) => {
    this.watchers.add(watcher);
    return () => {
      this.watchers.delete(watcher);
    };
  };

  clearError = (): void => {
    if (this.state.error !== null) this.set({ error: null });
  };

  /** Resolves with the operation's result, or with undefined when it failed or a run was in progress. */
  run = async (...args: Args): Promise<Result | undefined> => {
    if (this.inProgress) return undefined;
    this.inProgress = true;
    this.set({ running: true, slow: false, error: null });
    const timer = setTimeout(() => this.set({ slow: true }), SLOW_AFTER_MS);
    let failure: string | null = null;
    try {
      return await this.operation(...args);
    } catch (error) {
      failure = errorText(error);
      return undefined;
    } finally {
      clearTimeout(timer);
      this.inProgress = false;
      this.set(failure === null ? { running: false, slow: false } : { running: false, slow: false, error: failure });
    }
  };

  private set(change: Partial<AsyncActionState>): void {
    this.state = { ...this.state, ...change };
    for (const watcher of [...this.watchers]) watcher();
  }
}

export interface AsyncActionHandle<Args extends unknown[], Result> extends AsyncActionState {
  run: (...args: Args) => Promise<Result | undefined>;
  clearError: () => void;
}

/**
 * An `AsyncAction` owned by a component. The latest `operation` given is the
 * one called, so it may close over the component's current props and state.
 */
export function useAsyncAction<Args extends unknown[], Result>(
  operation: (...args: Args) => Promise<Result>,
): AsyncActionHandle<Args, Result> {
  const latest = useRef(operation);
  latest.current = operation;
  const [action] = useState(() => new AsyncAction<Args, Result>((...args) => latest.current(...args)));
  const state = useSyncExternalStore(action.subscribe, action.snapshot, action.snapshot);
  const run = useCallback((...args: Args) => action.run(...args), [action]);
  return { ...state, run, clearError: action.clearError };
}
