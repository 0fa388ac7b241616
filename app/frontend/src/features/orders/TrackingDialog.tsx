/**
 * TrackingDialog: two pasted columns (order, tracking number) matched against
 * the orders, then recorded, optionally moving the orders to the shipped state.
 *
 * Props: `states`, `shippedStateId`, `initialText`, `onClose`, `onApplied`.
 */

import { useState } from "react";

import { commands } from "../../api/client";
import type { OrderState, TrackingPreview } from "../../api/types";
import { ApplyFlow } from "../apply/ApplyFlow";
import { useApplyFlow, useLivePreview } from "../apply/hooks";
import { Alert, Check, Kpi } from "../apply/dialogs/parts";
import { TRACKING_STATUSES, trackingApplyLabel } from "./dialogRules";
import { defaultShippedState } from "./rules";

interface Props {
  states: OrderState[];
  shippedStateId: number | null;
  initialText: string;
  onClose: () => void;
  onApplied: () => void;
}

interface TrackingOp {
  text: string;
  shipState: number | null;
  email: boolean;
  overwrite: boolean;
}

const PREVIEW_DELAY_MS = 400;

export function TrackingDialog({ states, shippedStateId, initialText, onClose, onApplied }: Props) {
  const flow = useApplyFlow(onApplied);
  const shipped = defaultShippedState(states, shippedStateId);
  const [text, setText] = useState(initialText);
  const [ship, setShip] = useState(true);
  const [email, setEmail] = useState(true);
  const [overwrite, setOverwrite] = useState(false);
  const op: TrackingOp | null =
    text.trim() === "" ? null : { text, shipState: ship ? (shipped?.id ?? null) : null, email, overwrite };
  const preview = useLivePreview(
    (value: TrackingOp) => commands.ordersTrackingPreview(value.text, value.shipState, value.email, value.overwrite),
    op,
    flow.stage.kind === "edit",
    { delayMs: PREVIEW_DELAY_MS },
  );
  // Blank text shows no preview at all.
  const plan = op === null ? null : preview.value;
  const matched = plan?.matched ?? 0;

  const form = (
    <>
      <Check label={`Passer au statut ${shipped?.name ?? "expédié"}`} checked={ship} onChange={setShip} />
      <label className="check indent">
        <input
          type="checkbox"
          checked={ship && email}
          disabled={!ship}
          onChange={(event) => setEmail(event.target.checked)}
        />
        Envoyer l'e-mail avec le lien de suivi
      </label>
      <Check label="Écraser les suivis existants" checked={overwrite} onChange={setOverwrite} />
      <div className="field">
        <span className="field-label">
          N° commande ⇥ N° suivi{" "}
          <button type="button" className="btn ghost sm" onClick={() => setText("")}>
            Vider
          </button>
        </span>
        <textarea
          aria-label="Commandes et numéros de suivi"
          rows={12}
          placeholder={"XKBKNABJK\t6A12345678901"}
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
        <span className="hint">
          Tabulation, point-virgule ou espace. Référence ou n° de commande. Une ligne d'en-tête est ignorée.
        </span>
      </div>
    </>
  );

  return (
    <ApplyFlow
      flow={flow}
      title="Numéros de suivi en masse"
      subtitle="Collez deux colonnes depuis un tableur ou l'export transporteur"
      size="wide"
      form={form}
      preview={
        <>
          {op !== null && preview.error !== null && <Alert look="err">{preview.error}</Alert>}
          {plan && <TrackingPreviewView plan={plan} />}
        </>
      }
      note="Les lignes en erreur ne sont pas envoyées"
      planId={plan && preview.current ? plan.planId : null}
      changes={matched}
      typedConfirmation={false}
      applyLabel={trackingApplyLabel(matched, ship)}
      undoable={false}
      onClose={onClose}
    />
  );
}

function TrackingPreviewView({ plan }: { plan: TrackingPreview }) {
  return (
    <>
      <div className="kpis four">
        <Kpi label="Lignes lues" value={plan.read} />
        <Kpi label="Rapprochées" value={plan.matched} />
        <Kpi label="Déjà un suivi" value={plan.hasTracking} look={plan.hasTracking > 0 ? "warn" : null} />
        <Kpi label="Introuvables ou vides" value={plan.errors} look={plan.errors > 0 ? "err" : null} />
      </div>
      <div className="table-scroll">
        <table className="t" data-testid="preview-lines">
          <thead>
            <tr>
              <th className="num">L.</th>
              <th>Commande</th>
              <th>Client</th>
              <th>N° suivi</th>
              <th>Transporteur</th>
              <th>Rapprochement</th>
            </tr>
          </thead>
          <tbody>
            {plan.lines.map((line) => {
              const status = TRACKING_STATUSES[line.status] ?? {
                badge: line.status,
                look: "mute" as const,
                remark: "",
              };
              return (
                <tr key={line.line} className={status.look === "err" ? "bad" : undefined}>
                  <td className="num">{line.line}</td>
                  <td className="mono">{line.orderId === null ? line.input : line.reference}</td>
                  <td>{line.customer}</td>
                  <td className="mono">{line.tracking === "" ? "—" : line.tracking}</td>
                  <td>{line.carrier}</td>
                  <td>
                    <span className={`badge b-${status.look}`}>{status.badge}</span>{" "}
                    {status.remark !== "" && <span className="muted small">{status.remark}</span>}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </>
  );
}
