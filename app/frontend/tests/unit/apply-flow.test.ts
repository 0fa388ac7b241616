import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { ApplyResult, RunReport, UndoPreview } from "../../src/api/types";
import { ApplyFlowModel, type ApplyClient } from "../../src/features/apply/flowModel";
import { LivePreview, previewIsCurrent } from "../../src/features/apply/livePreview";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const report = (patch: Partial<RunReport> = {}): RunReport => ({
  ok: 3,
  conflicts: 0,
  errors: 0,
  notSent: 0,
  stopped: null,
  problems: [],
  ...patch,
});

// A client whose calls the test answers one by one.
function scriptedClient() {
  const calls: Array<[string, unknown]> = [];
  const applies: Array<ReturnType<typeof deferred<ApplyResult>>> = [];
  const undos: Array<ReturnType<typeof deferred<UndoPreview>>> = [];
  const client: ApplyClient = {
    bulkApply: (planId) => {
      calls.push(["bulk_apply", planId]);
      const gate = deferred<ApplyResult>();
      applies.push(gate);
      return gate.promise;
    },
    undoPreview: (actionId) => {
      calls.push(["undo_preview", actionId]);
      const gate = deferred<UndoPreview>();
      undos.push(gate);
      return gate.promise;
    },
    bulkCancel: () => {
      calls.push(["bulk_cancel", null]);
      return Promise.resolve(null);
    },
  };
  return { client, calls, applies, undos };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("ApplyFlowModel", () => {
  it("applies, follows progress, stops, and shows the report", async () => {
    const { client, calls, applies } = scriptedClient();
    const applied = vi.fn();
    const flow = new ApplyFlowModel(client, applied);

    const run = flow.run(41);
    expect(flow.snapshot()).toMatchObject({ stage: { kind: "running" }, progress: null, busy: true });
    flow.progressed({ batch: 1, batches: 3, done: 500, total: 1500 });
    expect(flow.snapshot().progress).toEqual({ batch: 1, batches: 3, done: 500, total: 1500 });
    flow.stop();
    const result = {
      actionId: 7,
      label: "Prix : +10 %",
      report: report({ ok: 500, notSent: 1000, stopped: "arrêt demandé" }),
    };
    applies[0].resolve(result);
    await run;

    expect(calls).toEqual([
      ["bulk_apply", 41],
      ["bulk_cancel", null],
    ]);
    expect(flow.snapshot()).toMatchObject({ stage: { kind: "done", result }, busy: false, error: null });
    expect(applied).toHaveBeenCalledTimes(1);
  });

  it("goes back to editing on a failed apply and keeps its text", async () => {
    const { client, applies } = scriptedClient();
    const applied = vi.fn();
    const flow = new ApplyFlowModel(client, applied);
    const run = flow.run(41);
    applies[0].reject({ kind: "Validation", detail: "une opération est déjà en cours" });
    await run;
    expect(flow.snapshot()).toMatchObject({
      stage: { kind: "edit" },
      busy: false,
      error: "Données invalides : une opération est déjà en cours",
    });
    expect(applied).not.toHaveBeenCalled();
  });

  it("ignores a second apply while one runs", async () => {
    const { client, calls, applies } = scriptedClient();
    const flow = new ApplyFlowModel(client, () => {});
    const first = flow.run(1);
    await flow.run(2);
    expect(flow.snapshot().stage.kind).toBe("running");
    expect(calls).toEqual([["bulk_apply", 1]]);
    applies[0].resolve({ actionId: 1, label: "x", report: report() });
    await first;
    expect(flow.snapshot().stage.kind).toBe("done");
  });

  it("undoes through the undo plan, applied at once, and clears the progress", async () => {
    const { client, calls, applies, undos } = scriptedClient();
    const applied = vi.fn();
    const flow = new ApplyFlowModel(client, applied);
    const run = flow.run(41);
    flow.progressed({ batch: 1, batches: 1, done: 3, total: 3 });
    applies[0].resolve({ actionId: 7, label: "Prix : +10 %", report: report() });
    await run;

    const undo = flow.undo(7);
    expect(flow.snapshot()).toMatchObject({ stage: { kind: "running" }, progress: null, busy: true });
    undos[0].resolve({ planId: 99, label: "Annuler « Prix : +10 % »", lines: 3 });
    await settle();
    const undone = { actionId: 8, label: "Annuler « Prix : +10 % »", report: report() };
    applies[1].resolve(undone);
    await undo;

    expect(calls).toEqual([
      ["bulk_apply", 41],
      ["undo_preview", 7],
      ["bulk_apply", 99],
    ]);
    expect(flow.snapshot().stage).toEqual({ kind: "done", result: undone });
    expect(applied).toHaveBeenCalledTimes(2);
  });

  it("a failed undo returns to editing with the undo's text", async () => {
    const { client, applies, undos } = scriptedClient();
    const flow = new ApplyFlowModel(client, () => {});
    const run = flow.run(41);
    applies[0].resolve({ actionId: 7, label: "Prix", report: report() });
    await run;
    const undo = flow.undo(7);
    undos[0].reject({ kind: "Validation", detail: "action introuvable" });
    await undo;
    expect(flow.snapshot()).toMatchObject({ stage: { kind: "edit" }, error: "Données invalides : action introuvable" });
  });
});

describe("preview rule", () => {
  const base = { shownKey: "a", shownSeq: 3, lastSeq: 3, formKey: "a", waiting: false, enabled: true };
  it.each([
    ["the preview answers the form", {}, true],
    ["the form changed since", { formKey: "b" }, false],
    ["the form cannot be previewed", { formKey: null }, false],
    ["a newer preview was asked", { lastSeq: 4 }, false],
    ["a recomputation is waiting", { waiting: true }, false],
    ["the dialog is not editing", { enabled: false }, false],
  ])("%s → %s", (_, patch, current) => {
    expect(previewIsCurrent({ ...base, ...patch })).toBe(current);
  });
});

describe("LivePreview", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setup(options = { delayMs: 200 }) {
    const asked: Array<{ op: string; gate: ReturnType<typeof deferred<{ planId: number }>> }> = [];
    const preview = new LivePreview<string, { planId: number }>((op) => {
      const gate = deferred<{ planId: number }>();
      asked.push({ op, gate });
      return gate.promise;
    }, options);
    return { preview, asked };
  }

  it("asks after the quiet delay, and a newer change cancels the pending one", async () => {
    const { preview, asked } = setup();
    preview.update("a", true);
    vi.advanceTimersByTime(150);
    preview.update("ab", true);
    vi.advanceTimersByTime(199);
    expect(asked).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(asked.map((a) => a.op)).toEqual(["ab"]);
    expect(preview.snapshot()).toMatchObject({ loading: true, current: false });
    asked[0].gate.resolve({ planId: 5 });
    await vi.runAllTimersAsync();
    expect(preview.snapshot()).toMatchObject({
      loading: false,
      current: true,
      shown: { key: '"ab"', value: { planId: 5 } },
    });
  });

  it("a change during a preview re-runs it; the older answer cannot be applied", async () => {
    const { preview, asked } = setup();
    preview.update("a", true);
    vi.advanceTimersByTime(200);
    preview.update("b", true);
    asked[0].gate.resolve({ planId: 1 });
    await vi.advanceTimersByTimeAsync(0);
    expect(preview.snapshot()).toMatchObject({ loading: true, current: false });
    await vi.advanceTimersByTimeAsync(200);
    asked[1].gate.resolve({ planId: 2 });
    await vi.advanceTimersByTimeAsync(0);
    expect(preview.snapshot()).toMatchObject({ current: true, shown: { value: { planId: 2 } } });
  });

  it("keeps the last preview for a form it cannot read, without letting it be applied", async () => {
    const { preview, asked } = setup();
    preview.update("a", true);
    await vi.advanceTimersByTimeAsync(200);
    asked[0].gate.resolve({ planId: 1 });
    await vi.advanceTimersByTimeAsync(0);
    preview.update(null, true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(asked).toHaveLength(1);
    expect(preview.snapshot()).toMatchObject({ shown: { value: { planId: 1 } }, current: false });
  });

  it("going back to a previewed form after another was asked needs a new preview", async () => {
    // The back end keeps only the last plan it computed: B's replaced A's.
    const { preview, asked } = setup();
    preview.update("a", true);
    await vi.advanceTimersByTimeAsync(200);
    asked[0].gate.resolve({ planId: 1 });
    await vi.advanceTimersByTimeAsync(0);
    preview.update("b", true);
    await vi.advanceTimersByTimeAsync(200);
    preview.update("a", true);
    asked[1].gate.resolve({ planId: 2 });
    await vi.advanceTimersByTimeAsync(0);
    expect(preview.snapshot().current).toBe(false);
    await vi.advanceTimersByTimeAsync(200);
    expect(asked.map((a) => a.op)).toEqual(["a", "b", "a"]);
  });

  it("asks nothing while the dialog is not editing, and asks again when it is back", async () => {
    const { preview, asked } = setup();
    preview.update("a", true);
    await vi.advanceTimersByTimeAsync(200);
    asked[0].gate.resolve({ planId: 1 });
    await vi.advanceTimersByTimeAsync(0);
    preview.update("a", false);
    expect(preview.snapshot().current).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(asked).toHaveLength(1);
    // A failed apply may have taken the plan: the preview is asked again.
    preview.update("a", true);
    await vi.advanceTimersByTimeAsync(200);
    expect(asked).toHaveLength(2);
  });

  it("a failed preview shows its text and leaves nothing to apply", async () => {
    const { preview, asked } = setup();
    preview.update("a", true);
    await vi.advanceTimersByTimeAsync(200);
    asked[0].gate.reject({ kind: "Validation", detail: "aucune boutique ouverte" });
    await vi.advanceTimersByTimeAsync(0);
    expect(preview.snapshot()).toMatchObject({
      shown: null,
      current: false,
      error: "Données invalides : aucune boutique ouverte",
    });
  });

  it("on request only: asks on demand and any change drops the preview", async () => {
    const { preview, asked } = setup({ delayMs: 0, automatic: false } as never);
    preview.update("visibility=both", true);
    await vi.advanceTimersByTimeAsync(500);
    expect(asked).toEqual([]);
    preview.request();
    asked[0].gate.resolve({ planId: 3 });
    await vi.advanceTimersByTimeAsync(0);
    expect(preview.snapshot().current).toBe(true);
    preview.update("upc=", true);
    expect(preview.snapshot()).toMatchObject({ shown: null, current: false });
  });
});
