import { useEffect, useRef, useState, useSyncExternalStore } from "react";

import { commands } from "../../api/client";
import { useEvent } from "../../api/events";
import { ApplyFlowModel, type ApplyClient, type ApplyFlowState } from "./flowModel";
import { LivePreview, formKey, type LivePreviewOptions, type PreviewState } from "./livePreview";

export interface ApplyFlowHandle extends ApplyFlowState {
  run: (planId: number) => Promise<void>;
  undo: (actionId: number) => Promise<void>;
  stop: () => void;
  reset: () => void;
}

/**
 * The apply flow of one open dialog. `onApplied` is called after every apply
 * or undo that returned a result. Progress events are followed for as long as
 * the calling dialog is shown.
 */
export function useApplyFlow(onApplied?: () => void, client: ApplyClient = commands): ApplyFlowHandle {
  const latest = useRef(onApplied);
  latest.current = onApplied;
  const [model] = useState(() => new ApplyFlowModel(client, () => latest.current?.()));
  const state = useSyncExternalStore(model.subscribe, model.snapshot, model.snapshot);
  useEvent("bulk-progress", model.progressed);
  return { ...state, run: model.run, undo: model.undo, stop: model.stop, reset: model.reset };
}

export interface LivePreviewHandle<P> extends PreviewState<P> {
  /** The shown preview's value, if any. */
  value: P | null;
  request: () => void;
  drop: () => void;
}

/**
 * The preview of `op` (null when the form cannot be previewed), asked after
 * the quiet delay while `enabled`. The latest `fetch` given is the one called.
 */
export function useLivePreview<Op, P>(
  fetch: (op: Op) => Promise<P>,
  op: Op | null,
  enabled: boolean,
  options: LivePreviewOptions,
): LivePreviewHandle<P> {
  const latest = useRef(fetch);
  latest.current = fetch;
  const [model] = useState(() => new LivePreview<Op, P>((value) => latest.current(value), options));
  const state = useSyncExternalStore(model.subscribe, model.snapshot, model.snapshot);
  useEffect(() => {
    model.update(op, enabled);
  });
  useEffect(() => model.dispose, [model]);
  // Checked against this render's form too: the model hears of a change only
  // once the effect has run, and the button must not be usable in between.
  const current = state.current && enabled && state.shown?.key === formKey(op);
  return { ...state, current, value: state.shown?.value ?? null, request: model.request, drop: model.drop };
}
