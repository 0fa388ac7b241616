/**
 * ApplyFlow: the frame every bulk dialog shares, and the apply, progress,
 * result and undo that follow its preview.
 *
 * Props:
 * - `flow`: the dialog's `useApplyFlow(onApplied)`; the dialog reads its stage
 *   too (previews run only while editing).
 * - `title`, `subtitle`, `headExtra` (under them, e.g. a stepper),
 *   `size` (extra classes of the "dlg" box, e.g. "wide").
 * - `form` and `preview`: the two columns of the edit stage (`form` may be
 *   left out for a dialog that only reviews).
 * - `note`: the short note at the start of the edit footer.
 * - `planId`: the plan the apply button applies, or null while there is no
 *   preview that answers the form as it stands now.
 * - `prepare` (instead of `planId`): makes the plan when the button is
 *   pressed and resolves with its id, or null when it was refused (the
 *   dialog shows why).
 * - `changes`: the number of products the plan changes (0 disables the
 *   button; above 1000 the user types it, unless `typedConfirmation` is false).
 * - `applyLabel`, `applyBlocked` (disables the apply button, e.g. a blocking
 *   reason of the preview), `danger` (the apply button warns: it deletes).
 * - `undoable` (default true): offer "Annuler l'opération" on the result.
 * - `onClose`: closes the dialog ("✕", "Annuler", "Fermer").
 */

import { useEffect, useId, useState, type ReactNode } from "react";

import type { ApplyResult, BulkProgress } from "../../api/types";
import { formatInteger } from "../../format";
import type { ApplyFlowHandle } from "./hooks";
import {
  canUndo,
  confirmationMatches,
  needsTypedConfirmation,
  progressLine,
  progressPercent,
  resultBadges,
  resultHeader,
} from "./texts";

export interface ApplyFlowProps {
  flow: ApplyFlowHandle;
  title: string;
  subtitle?: ReactNode;
  headExtra?: ReactNode;
  size?: string;
  form?: ReactNode;
  preview: ReactNode;
  note: ReactNode;
  planId: number | null;
  prepare?: () => Promise<number | null>;
  changes: number;
  typedConfirmation?: boolean;
  applyLabel: string;
  applyBlocked?: boolean;
  danger?: boolean;
  undoable?: boolean;
  onClose: () => void;
}

export function ApplyFlow(props: ApplyFlowProps) {
  const { flow, onClose } = props;
  const titleId = useId();
  const stage = flow.stage;
  const running = stage.kind === "running";

  return (
    <div className="veil">
      <div
        className={props.size ? `dlg ${props.size}` : "dlg"}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        data-stage={stage.kind}
      >
        <div className="dlg-head">
          <div className="grow">
            <div className="title" id={titleId}>
              {props.title}
            </div>
            {props.subtitle !== undefined && (
              <div className="muted" data-testid="dlg-subtitle">
                {props.subtitle}
              </div>
            )}
            {props.headExtra}
          </div>
          <button type="button" className="btn ghost sm" aria-label="Fermer" disabled={running} onClick={onClose}>
            ✕
          </button>
        </div>
        {stage.kind === "edit" && (
          <>
            <div className="dlg-body">
              {props.form !== undefined && <div className="dlg-form">{props.form}</div>}
              <div className="dlg-preview">
                {flow.error !== null && (
                  <div className="alert err" role="alert">
                    {flow.error}
                  </div>
                )}
                {props.preview}
              </div>
            </div>
            <EditFooter {...props} />
          </>
        )}
        {stage.kind === "running" && <ProgressView progress={flow.progress} onStop={flow.stop} />}
        {stage.kind === "done" && (
          <>
            <ResultView result={stage.result} error={flow.error} />
            <ResultFooter
              result={stage.result}
              undoable={props.undoable ?? true}
              busy={flow.busy}
              onUndo={() => void flow.undo(stage.result.actionId)}
              onClose={onClose}
            />
          </>
        )}
      </div>
    </div>
  );
}

function EditFooter(props: ApplyFlowProps) {
  const { flow, planId, changes } = props;
  const typed = (props.typedConfirmation ?? true) && needsTypedConfirmation(changes);
  const [text, setText] = useState("");
  // A new count asks for a new confirmation.
  useEffect(() => setText(""), [changes]);
  const confirmed = !typed || confirmationMatches(changes, text);
  const { prepare } = props;
  const disabled =
    (planId === null && prepare === undefined) ||
    changes <= 0 ||
    !confirmed ||
    flow.busy ||
    (props.applyBlocked ?? false);

  return (
    <div className="dlg-foot">
      <div className="grow muted small">{props.note}</div>
      {typed && (
        <label className="confirm">
          Tapez <b>{formatInteger(changes)}</b> pour confirmer{" "}
          <input
            type="text"
            inputMode="numeric"
            aria-label="Nombre de produits à confirmer"
            value={text}
            onChange={(event) => setText(event.target.value)}
          />
        </label>
      )}
      <button type="button" className="btn" onClick={props.onClose}>
        Annuler
      </button>
      <button
        type="button"
        className={props.danger ? "btn pri danger" : "btn pri"}
        data-testid="apply"
        disabled={disabled}
        onClick={() => {
          if (prepare !== undefined) {
            void prepare().then((id) => (id === null ? undefined : flow.run(id)));
          } else if (planId !== null) {
            void flow.run(planId);
          }
        }}
      >
        {props.applyLabel}
      </button>
    </div>
  );
}

export function ProgressView({ progress, onStop }: { progress: BulkProgress | null; onStop: () => void }) {
  const percent = progressPercent(progress);
  return (
    <div className="dlg-running">
      <div className="h2">Exécution par lots…</div>
      <div className="bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(percent)}>
        <div style={{ width: `${percent}%` }} />
      </div>
      <div className="muted" data-testid="progress-line">
        {progressLine(progress)}
      </div>
      <button type="button" className="btn" onClick={onStop}>
        Arrêter après ce lot
      </button>
    </div>
  );
}

export function ResultView({ result, error }: { result: ApplyResult; error: string | null }) {
  const { report } = result;
  return (
    <div className="dlg-done">
      <div className="done-head" data-testid="result-head">
        <span>{resultHeader(report)}</span>
        <span className="muted">{result.label}</span>
      </div>
      <div data-testid="result-badges">
        {resultBadges(report).map((badge) => (
          <span key={badge.text} className={`badge big b-${badge.look}`}>
            {badge.text}
          </span>
        ))}
      </div>
      {report.stopped !== null && report.stopped !== undefined && (
        <div className="alert warn">Arrêt : {report.stopped}</div>
      )}
      {error !== null && (
        <div className="alert err" role="alert">
          {error}
        </div>
      )}
      {report.problems.length > 0 && (
        <div className="table-scroll" style={{ alignSelf: "stretch", maxHeight: 360 }}>
          <table className="t" data-testid="problems">
            <thead>
              <tr>
                <th className="num">ID</th>
                <th>Résultat</th>
                <th>Détail</th>
              </tr>
            </thead>
            <tbody>
              {report.problems.map((problem, index) => (
                <tr key={`${problem.id}:${index}`}>
                  <td className="num mono">{problem.id}</td>
                  <td>
                    {problem.status === "conflict" ? (
                      <span className="badge b-warn">Conflit</span>
                    ) : (
                      <span className="badge b-err">Erreur</span>
                    )}
                  </td>
                  <td>{problem.message ?? ""}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}

export function ResultFooter(props: {
  result: ApplyResult;
  undoable: boolean;
  busy: boolean;
  onUndo: () => void;
  onClose: () => void;
}) {
  const { result } = props;
  return (
    <div className="dlg-foot">
      <div className="grow" />
      {canUndo(result.label, result.report, props.undoable) && (
        <button type="button" className="btn" disabled={props.busy} onClick={props.onUndo}>
          Annuler l'opération
        </button>
      )}
      <button type="button" className="btn pri" onClick={props.onClose}>
        Fermer
      </button>
    </div>
  );
}

export { useApplyFlow, useLivePreview, type ApplyFlowHandle, type LivePreviewHandle } from "./hooks";
export type { Stage } from "./flowModel";
