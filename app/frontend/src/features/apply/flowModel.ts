// The apply, undo and stop sequence shared by every bulk dialog, kept apart
// from React so its order of calls and stages can be checked on its own.

import type { CommandClient } from "../../api/client";
import type { ApplyResult, BulkProgress } from "../../api/types";
import { AsyncAction } from "../../state/asyncAction";

export type Stage = { kind: "edit" } | { kind: "running" } | { kind: "done"; result: ApplyResult };

export interface ApplyFlowState {
  stage: Stage;
  /** The last "bulk-progress" payload of the current run, or null before the first. */
  progress: BulkProgress | null;
  /** French text of the last failed apply, else of the last failed undo. */
  error: string | null;
  /** An apply or an undo is under way. */
  busy: boolean;
}

export type ApplyClient = Pick<CommandClient, "bulkApply" | "undoPreview" | "bulkCancel">;

const EDIT: Stage = { kind: "edit" };

export class ApplyFlowModel {
  private readonly applying: AsyncAction<[number], ApplyResult>;
  private readonly undoing: AsyncAction<[number], ApplyResult>;
  private stage: Stage = EDIT;
  private progress: BulkProgress | null = null;
  private state: ApplyFlowState = { stage: EDIT, progress: null, error: null, busy: false };
  private readonly watchers = new Set<() => void>();

  constructor(
    private readonly client: ApplyClient,
    private readonly onApplied: () => void,
  ) {
    this.applying = new AsyncAction((planId: number) => client.bulkApply(planId));
    // The undo plan is applied at once: the user already saw what the action changed.
    this.undoing = new AsyncAction(async (actionId: number) => {
      const plan = await client.undoPreview(actionId);
      return client.bulkApply(plan.planId);
    });
    this.applying.subscribe(() => this.refresh());
    this.undoing.subscribe(() => this.refresh());
  }

  snapshot = (): ApplyFlowState => this.state;

  subscribe = (watcher: () => void): (() => void) => {
    this.watchers.add(watcher);
    return () => {
      this.watchers.delete(watcher);
    };
  };

  /** Applies the plan a preview left pending. */
  run = (planId: number): Promise<void> => {
    // Only the new run's failure is worth showing from now on.
    this.undoing.clearError();
    return this.follow(this.applying, planId);
  };

  /** Undoes a journal action through its undo plan. */
  undo = (actionId: number): Promise<void> => {
    this.applying.clearError();
    return this.follow(this.undoing, actionId);
  };

  /** Asks the back end to stop after the batch in flight; the apply then answers with its report. */
  stop = (): void => {
    this.client.bulkCancel().catch(() => {});
  };

  reset = (): void => {
    if (this.state.busy) return;
    this.setStage(EDIT);
  };

  /** Keeps the last progress payload of any apply on the shop. */
  progressed = (progress: BulkProgress): void => {
    this.progress = progress;
    this.refresh();
  };

  private async follow(action: AsyncAction<[number], ApplyResult>, id: number): Promise<void> {
    // A second press while a run is under way must not throw the dialog back
    // to editing while the first run goes on.
    if (this.state.busy) return;
    this.progress = null;
    this.setStage({ kind: "running" });
    const result = await action.run(id);
    if (result === undefined) {
      this.setStage(EDIT);
      return;
    }
    this.setStage({ kind: "done", result });
    this.onApplied();
  }

  private setStage(stage: Stage): void {
    this.stage = stage;
    this.refresh();
  }

  private refresh(): void {
    const busy = this.applying.running || this.undoing.running;
    const error = this.applying.error ?? this.undoing.error;
    const next: ApplyFlowState = { stage: this.stage, progress: this.progress, error, busy };
    const old = this.state;
    if (old.stage === next.stage && old.progress === next.progress && old.error === error && old.busy === busy) return;
    this.state = next;
    for (const watcher of [...this.watchers]) watcher();
  }
}
