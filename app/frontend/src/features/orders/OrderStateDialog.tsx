/**
 * OrderStateDialog: moves orders to another state, with or without the
 * customer e-mail, after a preview that flags shipped, locked and untracked
 * orders.
 *
 * Props: `ids`, `states`, `shippedStateId` (the preferred shipped state),
 * `onClose`, `onApplied`, `onTracking` (closes this dialog for the tracking one).
 */

import { useState } from "react";

import { commands } from "../../api/client";
import type { OrderState, StatePreview } from "../../api/types";
import { ApplyFlow } from "../apply/ApplyFlow";
import { useApplyFlow, useLivePreview } from "../apply/hooks";
import { Alert, Check, Kpi } from "../apply/dialogs/parts";
import { noteLook, stateAlerts, stateApplyLabel, stateDialogTitle } from "./dialogRules";
import { defaultShippedState } from "./rules";
import { StateChip, StateDot } from "./StateChip";

interface Props {
  ids: number[];
  states: OrderState[];
  shippedStateId: number | null;
  onClose: () => void;
  onApplied: () => void;
  onTracking: () => void;
}

interface StateOp {
  stateId: number;
  email: boolean;
  skipShipped: boolean;
}

export function OrderStateDialog({ ids, states, shippedStateId, onClose, onApplied, onTracking }: Props) {
  const flow = useApplyFlow(onApplied);
  const [stateId, setStateId] = useState<number | null>(() => defaultShippedState(states, shippedStateId)?.id ?? null);
  const [email, setEmail] = useState(true);
  const [skipShipped, setSkipShipped] = useState(false);
  const op: StateOp | null = stateId === null ? null : { stateId, email, skipShipped };
  const preview = useLivePreview(
    (value: StateOp) => commands.ordersStatePreview(ids, value.stateId, value.email, value.skipShipped),
    op,
    flow.stage.kind === "edit",
    { delayMs: 0 },
  );
  const plan = preview.value;
  const target = states.find((state) => state.id === stateId) ?? null;
  const changed = plan?.changed ?? 0;

  const form = (
    <>
      <div className="field">
        <span className="field-label">Nouveau statut</span>
        <div className="state-options" role="radiogroup" aria-label="Nouveau statut">
          {states.map((state) => (
            <label key={state.id} className="check">
              <input
                type="radio"
                name="target-state"
                checked={state.id === stateId}
                onChange={() => setStateId(state.id)}
              />
              <StateDot color={state.color} />
              {state.name}
            </label>
          ))}
        </div>
      </div>
      <Check label="Envoyer l'e-mail client" checked={email} onChange={setEmail} />
      <Check label="Ignorer les commandes déjà expédiées" checked={skipShipped} onChange={setSkipShipped} />
      <div className="note small">
        <b>Impacts gérés par PrestaShop</b> : e-mail du statut, facture ou bon de livraison créés si le statut le
        prévoit, stock réintégré à l'annulation. Chemin complet · OrderHistory · lots de 50.
      </div>
    </>
  );

  return (
    <ApplyFlow
      flow={flow}
      title={stateDialogTitle(ids.length)}
      subtitle="Sélection depuis Commandes"
      size="wide"
      form={form}
      preview={
        <>
          {preview.error !== null && <Alert look="err">{preview.error}</Alert>}
          {plan && (
            <StatePreviewView
              plan={plan}
              states={states}
              skipShipped={skipShipped}
              onSkip={() => setSkipShipped(true)}
              onTracking={onTracking}
            />
          )}
        </>
      }
      note="Chaque changement est tracé dans le Journal et l'historique de la commande"
      planId={plan && preview.current ? plan.planId : null}
      changes={changed}
      typedConfirmation={false}
      applyLabel={stateApplyLabel(changed, target?.name ?? null)}
      undoable={false}
      onClose={onClose}
    />
  );
}

function StatePreviewView(props: {
  plan: StatePreview;
  states: OrderState[];
  skipShipped: boolean;
  onSkip: () => void;
  onTracking: () => void;
}) {
  const { plan, states } = props;
  const alerts = stateAlerts(plan, props.skipShipped);
  return (
    <>
      <div className="kpis three">
        <Kpi label="Commandes modifiées" value={plan.changed} />
        <Kpi label="E-mails envoyés" value={plan.emails} />
        <Kpi
          label="Exclues ou à vérifier"
          value={plan.excluded + plan.noTracking}
          look={plan.excluded > 0 ? "warn" : null}
        />
      </div>
      {alerts.alreadyShipped && (
        <Alert look="warn">
          {alerts.alreadyShipped}{" "}
          <button type="button" className="linkish" onClick={props.onSkip}>
            Les exclure
          </button>
        </Alert>
      )}
      {alerts.locked && <Alert look="warn">{alerts.locked}</Alert>}
      {alerts.noTracking && (
        <Alert look="err">
          {alerts.noTracking}{" "}
          <button type="button" className="linkish" onClick={props.onTracking}>
            Saisir le suivi
          </button>
        </Alert>
      )}
      <div className="table-scroll">
        <table className="t" data-testid="preview-lines">
          <thead>
            <tr>
              <th>N°</th>
              <th>Client</th>
              <th>Statut actuel</th>
              <th />
              <th>Nouveau</th>
              <th>Suivi</th>
              <th>Remarque</th>
            </tr>
          </thead>
          <tbody>
            {plan.lines.map((line) => (
              <tr key={line.id} className={line.level === "off" ? "off" : undefined}>
                <td className="mono">{line.reference}</td>
                <td>{line.customer}</td>
                <td>
                  <StateChip stateId={line.stateId} states={states} />
                </td>
                <td>→</td>
                <td>
                  {line.newStateId === null ? (
                    <span className="badge b-mute">Inchangé</span>
                  ) : (
                    <StateChip stateId={line.newStateId} states={states} />
                  )}
                </td>
                <td className="mono">{line.tracking === "" ? "—" : line.tracking}</td>
                <td>{line.note && <span className={`badge b-${noteLook(line.level)}`}>{line.note}</span>}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </>
  );
}
