/**
 * PriceDialog: changes the price of the selected products through a preview
 * ("price_preview") and the apply flow.
 *
 * Props:
 * - `ids`: the selected product ids.
 * - `onClose()`: closes the dialog (the journal keeps any applied action).
 * - `onApplied?()`: called after every apply or undo that returned a result,
 *   for instance to reload the grid's rows.
 */

import { useState } from "react";

import { commands } from "../../../api/client";
import type { PriceOp, Preview } from "../../../api/types";
import { ApplyFlow } from "../ApplyFlow";
import { useApplyFlow, useLivePreview } from "../hooks";
import type { Stage } from "../flowModel";
import { applyToLabel, selectedSubtitle } from "../texts";
import { formatMoney } from "../../../format";
import { Alert, Check, Kpi, PathNote, PreviewStatus, Segmented, TextField } from "./parts";
import {
  DEFAULT_MARGIN_FLOOR,
  INITIAL_PRICE_FORM,
  PRICE_ALERT_BADGES,
  averageChangeText,
  marginText,
  priceAlertTexts,
  priceAlertTotal,
  priceOpFromForm,
  priceWriteCount,
  truncatedNote,
  type PriceForm,
} from "./priceForm";
import { WindowedRows } from "../../../ui/WindowedRows";

export interface PriceDialogProps {
  ids: number[];
  onClose: () => void;
  onApplied?: () => void;
}

const PREVIEW_DELAY_MS = 200;

export function PriceDialog({ ids, onClose, onApplied }: PriceDialogProps) {
  const flow = useApplyFlow(onApplied);
  const [form, setForm] = useState<PriceForm>(INITIAL_PRICE_FORM);
  const [alertsOnly, setAlertsOnly] = useState(false);
  const op = priceOpFromForm(form);
  const preview = useLivePreview(
    (priceOp: PriceOp) => commands.pricePreview(ids, priceOp),
    op,
    flow.stage.kind === "edit",
    { delayMs: PREVIEW_DELAY_MS },
  );
  const plan = preview.value;
  const writes = plan ? priceWriteCount(plan) : 0;
  const change = (patch: Partial<PriceForm>) => setForm((old) => ({ ...old, ...patch }));

  const formView = (
    <>
      <Segmented
        label="Opération"
        value={form.change}
        choices={[
          { value: "percent", label: "± %" },
          { value: "amount", label: "± €" },
          { value: "set", label: "= valeur" },
        ]}
        onChange={(value) => change({ change: value })}
      />
      <TextField
        label={form.change === "set" ? "Nouveau prix" : "Valeur (négative = baisse)"}
        inputMode="decimal"
        value={form.value}
        onChange={(value) => change({ value })}
      />
      <Segmented
        label="Base"
        value={form.base}
        choices={[
          { value: "ht", label: "HT" },
          { value: "ttc", label: "TTC" },
        ]}
        onChange={(value) => change({ base: value })}
      />
      <Segmented
        label="Arrondi"
        value={form.rounding}
        choices={[
          { value: "cent", label: "Au centime" },
          { value: "x90", label: "Terminaison x,90" },
          { value: "x99", label: "Terminaison x,99" },
        ]}
        onChange={(value) => change({ rounding: value })}
      />
      <Check
        label="Plancher de marge"
        checked={form.marginFloor !== null}
        onChange={(checked) => change({ marginFloor: checked ? DEFAULT_MARGIN_FLOOR : null })}
      />
      {form.marginFloor !== null && (
        <div className="row2 tight check indent">
          <input
            className="small"
            type="text"
            inputMode="decimal"
            aria-label="Taux de marque minimum"
            value={form.marginFloor}
            onChange={(event) => change({ marginFloor: event.target.value })}
          />
          <span className="muted">% de taux de marque minimum</span>
        </div>
      )}
      <PathNote
        strong="Chemin rapide"
        rest=" · lots de 500 · valeurs absolues + valeur attendue : un prix modifié entre-temps revient en conflit, rien n'est écrasé."
      />
    </>
  );

  const alerts = plan ? priceAlertTotal(plan) : 0;
  const truncated = plan ? truncatedNote(plan) : null;
  const lines = plan ? (alertsOnly ? plan.lines.filter((line) => line.alerts.length > 0) : plan.lines) : [];
  const previewView = (
    <>
      <PreviewStatus error={preview.error} loading={preview.loading} planShown={plan !== null} />
      {plan && (
        <>
          <div className="kpis" data-testid="kpis">
            <Kpi label="Lignes modifiées" value={writes} />
            <Kpi label="Inchangées" value={plan.unchanged} />
            <Kpi label="Variation moyenne" value={averageChangeText(plan.avgChange)} />
            <Kpi label="Alertes" value={alerts} look={alerts > 0 ? "warn" : null} />
          </div>
          {priceAlertTexts(plan).map((alert) => (
            <Alert key={alert.text} look={alert.look}>
              {alert.text}
            </Alert>
          ))}
          <div className="table-head">
            <span className="h2 grow">Avant / après</span>
            <Check label="Avec alerte seulement" checked={alertsOnly} onChange={setAlertsOnly} />
          </div>
          <PriceTable lines={lines} />
          {truncated !== null && <div className="hint">{truncated}</div>}
        </>
      )}
    </>
  );

  return (
    <ApplyFlow
      flow={flow}
      title="Modifier le prix"
      subtitle={selectedSubtitle(ids.length)}
      headExtra={<Steps stage={flow.stage} />}
      form={formView}
      preview={previewView}
      note="Annulable depuis le Journal · les lignes modifiées entre-temps reviendront en conflit"
      planId={plan && preview.current ? plan.planId : null}
      changes={writes}
      applyLabel={applyToLabel(writes)}
      onClose={onClose}
    />
  );
}

function PriceTable({ lines }: { lines: Preview["lines"] }) {
  return (
    <div className="table-scroll">
      <table className="t" data-testid="preview-lines">
        <thead>
          <tr>
            <th>Référence</th>
            <th>Nom</th>
            <th className="num">Achat HT</th>
            <th className="num">Avant HT</th>
            <th className="num">Après HT</th>
            <th className="num">Après TTC</th>
            <th className="num">Marge</th>
            <th>Alerte</th>
          </tr>
        </thead>
        <WindowedRows rows={lines}>
          {(line) => (
            <tr key={line.id} className={line.alerts.length > 0 ? "bad" : undefined}>
              <td className="mono">{line.reference}</td>
              <td className="ellipsis">{line.name}</td>
              <td className="num">{formatMoney(line.wholesalePrice)}</td>
              <td className="num strike">{formatMoney(line.before)}</td>
              <td className="num">
                <b>{formatMoney(line.after)}</b>
              </td>
              <td className="num">{formatMoney(line.afterTtc)}</td>
              <td className="num">{marginText(line.margin)}</td>
              <td>
                {line.alerts.map((code) => {
                  const badge = PRICE_ALERT_BADGES[code];
                  return badge ? (
                    <span key={code} className={`badge b-${badge.look}`}>
                      {badge.text}
                    </span>
                  ) : null;
                })}
              </td>
            </tr>
          )}
        </WindowedRows>
      </table>
    </div>
  );
}

const STEPS = ["Opération et aperçu", "Exécution", "Résultat"] as const;

/** Where the dialog is: 1 editing, 2 running, 3 done; a passed step shows "✓". */
function Steps({ stage }: { stage: Stage }) {
  const at = stage.kind === "edit" ? 0 : stage.kind === "running" ? 1 : 2;
  return (
    <div className="stepper mini" aria-label="Étapes" style={{ marginTop: 8 }}>
      {STEPS.map((label, index) => {
        // The run is over once its result is shown.
        const passed = index < at || (stage.kind === "done" && index === 1);
        const className = index === at ? "on" : passed ? "done" : undefined;
        return (
          <span key={label} className={className} aria-current={index === at ? "step" : undefined}>
            <span className="n">{passed ? "✓" : index + 1}</span>
            {label}
          </span>
        );
      })}
    </div>
  );
}
