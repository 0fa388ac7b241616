// The preview beside a bulk dialog's form. A plan may be applied only while
// the preview shown answers the form as it stands now: the back end keeps one
// pending plan, the one of the last preview it computed, so the page must
// neither apply an older answer nor one for values the user has since changed.

import { errorText } from "../../errors";

export interface Shown<P> {
  /** The form the preview answers, as a comparable text. */
  key: string;
  /** Which request it answers. */
  seq: number;
  value: P;
}

export interface PreviewState<P> {
  shown: Shown<P> | null;
  /** French text of the last failed preview; cleared by the next answer. */
  error: string | null;
  /** A preview is waiting for its quiet delay or for its answer. */
  loading: boolean;
  /** The shown preview answers the current form and is the last one asked: it may be applied. */
  current: boolean;
}

export interface LivePreviewOptions {
  /** Quiet delay after the last change before asking, in milliseconds. */
  delayMs: number;
  /** When false, the preview is asked only through `request`, and any change of the form drops it. */
  automatic?: boolean;
}

/** The rule that decides whether a shown preview may be applied. */
export function previewIsCurrent(input: {
  shownKey: string | null;
  shownSeq: number;
  lastSeq: number;
  formKey: string | null;
  waiting: boolean;
  enabled: boolean;
}): boolean {
  return (
    input.enabled &&
    !input.waiting &&
    input.formKey !== null &&
    input.shownKey === input.formKey &&
    input.shownSeq === input.lastSeq
  );
}

/** The comparable text of a form's operation; null when the form cannot be previewed. */
export function formKey(op: unknown): string | null {
  return op === null || op === undefined ? null : JSON.stringify(op);
}

export class LivePreview<Op, P> {
  private formKey: string | null = null;
  private op: Op | null = null;
  private enabled = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastSeq = 0;
  private inFlight = false;
  private shown: Shown<P> | null = null;
  private error: string | null = null;
  private state: PreviewState<P> = { shown: null, error: null, loading: false, current: false };
  private readonly watchers = new Set<() => void>();
  private readonly automatic: boolean;

  constructor(
    private readonly fetch: (op: Op) => Promise<P>,
    private readonly options: LivePreviewOptions,
  ) {
    this.automatic = options.automatic ?? true;
  }

  snapshot = (): PreviewState<P> => this.state;

  subscribe = (watcher: () => void): (() => void) => {
    this.watchers.add(watcher);
    return () => {
      this.watchers.delete(watcher);
    };
  };

  /**
   * Tells the preview the form's operation (null when it cannot be
   * previewed: the last preview stays shown but may not be applied) and
   * whether previews may run (only while the dialog is editing). Calling it
   * again with the same values does nothing.
   */
  update = (op: Op | null, enabled: boolean): void => {
    const key = formKey(op);
    if (key === this.formKey && enabled === this.enabled) return;
    const formChanged = key !== this.formKey;
    const reopened = enabled && !this.enabled;
    this.formKey = key;
    this.op = op;
    this.enabled = enabled;
    this.cancelTimer();
    if (!this.automatic) {
      // Back to editing after an apply: its plan was taken, ask again.
      if (formChanged || reopened) {
        this.shown = null;
        this.error = null;
        // An answer still on its way is for the form as it was.
        this.lastSeq += 1;
        this.inFlight = false;
      }
    } else if (enabled && op !== null) {
      this.timer = setTimeout(() => {
        this.timer = null;
        this.send();
      }, this.options.delayMs);
    }
    this.refresh();
  };

  /** Asks the preview now for the current form (the explicit "Aperçu"). */
  request = (): void => {
    if (!this.enabled || this.op === null) return;
    this.cancelTimer();
    this.send();
  };

  /** Drops the shown preview, so that a new one must be asked before applying. */
  drop = (): void => {
    this.shown = null;
    this.refresh();
  };

  /** Stops the pending request and ignores any answer still to come. */
  dispose = (): void => {
    this.cancelTimer();
    this.lastSeq += 1;
    this.inFlight = false;
    // The next update, if the view comes back, starts over.
    this.formKey = null;
    this.op = null;
    this.enabled = false;
    this.refresh();
  };

  private send(): void {
    const op = this.op;
    const key = this.formKey;
    if (op === null || key === null) return;
    const seq = ++this.lastSeq;
    this.inFlight = true;
    this.error = null;
    this.refresh();
    this.fetch(op).then(
      (value) => {
        if (seq !== this.lastSeq) return;
        this.inFlight = false;
        this.shown = { key, seq, value };
        this.refresh();
      },
      (failure) => {
        if (seq !== this.lastSeq) return;
        this.inFlight = false;
        // A failed preview leaves no plan to apply.
        this.shown = null;
        this.error = errorText(failure);
        this.refresh();
      },
    );
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private refresh(): void {
    const waiting = this.timer !== null || this.inFlight;
    const current = previewIsCurrent({
      shownKey: this.shown?.key ?? null,
      shownSeq: this.shown?.seq ?? -1,
      lastSeq: this.lastSeq,
      formKey: this.formKey,
      waiting,
      enabled: this.enabled,
    });
    const old = this.state;
    if (old.shown === this.shown && old.error === this.error && old.loading === waiting && old.current === current)
      return;
    this.state = { shown: this.shown, error: this.error, loading: waiting, current };
    for (const watcher of [...this.watchers]) watcher();
  }
}
