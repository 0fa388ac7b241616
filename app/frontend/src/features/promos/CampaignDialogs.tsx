/**
 * The dialogs of one campaign: new dates or a copy (previewed on "Aperçu"),
 * and the confirmation that applies a campaign plan (deletion, new dates,
 * copy) through the apply flow.
 */

import { useState } from "react";

import { commands } from "../../api/client";
import type { UndoPreview } from "../../api/types";
import { errorText } from "../../errors";
import { DateField } from "../../ui/DateField";
import { ApplyFlow } from "../apply/ApplyFlow";
import { useApplyFlow } from "../apply/hooks";
import {
  CONFIRM_TEXTS,
  confirmButton,
  confirmSubtitle,
  datesSubtitle,
  initialDates,
  type Campaign,
  type DatesMode,
  type PlanKind,
} from "./campaigns";

export type DatesValues = ReturnType<typeof initialDates>;

export function DatesDialog(props: {
  campaign: Campaign;
  mode: DatesMode;
  /** The values typed before a refused apply, shown again. */
  typed?: DatesValues;
  onClose: () => void;
  onPlan: (kind: PlanKind, plan: UndoPreview, typed: DatesValues) => void;
}) {
  const { campaign, mode } = props;
  const [values, setValues] = useState(() => props.typed ?? initialDates(campaign, mode));
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const title = mode === "copy" ? "Dupliquer la campagne" : "Modifier les dates";

  async function preview() {
    setRunning(true);
    setError(null);
    try {
      const plan =
        mode === "copy"
          ? await commands.campaignDuplicatePreview(campaign.label, values.newLabel, values.from, values.to)
          : await commands.campaignDatesPreview(campaign.label, values.from, values.to);
      props.onPlan(mode, plan, values);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setRunning(false);
    }
  }

  return (
    <div className="veil">
      <div className="dlg small" role="dialog" aria-modal="true" aria-label={title}>
        <div className="dlg-head">
          <div className="grow">
            <div className="title">{title}</div>
            <div className="muted">{datesSubtitle(campaign)}</div>
          </div>
          <button type="button" className="btn ghost sm" aria-label="Fermer" onClick={props.onClose}>
            ✕
          </button>
        </div>
        <div className="dates-form">
          {error && (
            <div className="alert err" role="alert">
              {error}
            </div>
          )}
          {mode === "copy" && (
            <label className="field">
              <span className="field-label">Étiquette de la copie</span>
              <input
                className="input-sm"
                value={values.newLabel}
                onChange={(event) => setValues({ ...values, newLabel: event.target.value })}
              />
            </label>
          )}
          <label className="field">
            <span className="field-label">Début</span>
            <DateField className="input-sm" value={values.from} onChange={(from) => setValues({ ...values, from })} />
          </label>
          <label className="field">
            <span className="field-label">Fin</span>
            <DateField className="input-sm" value={values.to} onChange={(to) => setValues({ ...values, to })} />
          </label>
          <div className="hint">Dates vides : sans limite. Début à 00:00, fin à 23:59.</div>
        </div>
        <div className="dlg-foot">
          <span className="grow" />
          <button type="button" className="btn" onClick={props.onClose}>
            Annuler
          </button>
          <button
            type="button"
            className="btn pri"
            disabled={running || (mode === "copy" && values.newLabel.trim() === "")}
            onClick={() => void preview()}
          >
            Aperçu
          </button>
        </div>
      </div>
    </div>
  );
}

export function CampaignConfirm(props: {
  kind: PlanKind;
  plan: UndoPreview;
  /** `refused`: the shop refused the apply, nothing changed. */
  onClose: (refused: boolean) => void;
  onApplied: () => void;
}) {
  const { kind, plan } = props;
  const flow = useApplyFlow(props.onApplied);
  const refused = flow.stage.kind === "edit" && flow.error !== null;
  return (
    <ApplyFlow
      flow={flow}
      size="small"
      title={plan.label}
      subtitle={confirmSubtitle(kind, plan.lines)}
      preview={<p className="confirm-body">{CONFIRM_TEXTS[kind].body}</p>}
      note={null}
      planId={plan.planId}
      changes={plan.lines}
      typedConfirmation={false}
      applyLabel={confirmButton(kind, plan.lines)}
      danger={CONFIRM_TEXTS[kind].danger}
      onClose={() => props.onClose(refused)}
    />
  );
}
