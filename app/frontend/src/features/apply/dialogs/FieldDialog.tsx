/**
 * FieldDialog: one plain field for the selected products, in three forms:
 * the active flag, the stock, or one value ("field_preview").
 *
 * Props:
 * - `kind`: "active", "stock" or "value".
 * - `ids`: the selected product ids.
 * - `onClose()`: closes the dialog.
 * - `onApplied?()`: called after every apply or undo that returned a result.
 */

import { useState } from "react";

import { commands } from "../../../api/client";
import type { FieldOp, FieldPreview } from "../../../api/types";
import { ApplyFlow } from "../ApplyFlow";
import { useApplyFlow, useLivePreview } from "../hooks";
import { selectedSubtitle } from "../texts";
import {
  FIELD_TITLES,
  INITIAL_FIELD_FORM,
  VALUE_FIELDS,
  fieldOpFromForm,
  fieldValueText,
  isNegativeNumber,
  planApplyLabel,
  type FieldForm,
  type FieldKind,
} from "./fieldForm";
import {
  BeforeAfterTable,
  Blocked,
  Kpi,
  NewValueFields,
  PathNote,
  PreviewStatus,
  Segmented,
  StockFields,
} from "./parts";

export interface FieldDialogProps {
  kind: FieldKind;
  ids: number[];
  onClose: () => void;
  onApplied?: () => void;
}

const PREVIEW_DELAY_MS = 150;

export function FieldDialog({ kind, ids, onClose, onApplied }: FieldDialogProps) {
  const flow = useApplyFlow(onApplied);
  const [form, setForm] = useState<FieldForm>(INITIAL_FIELD_FORM);
  const op = fieldOpFromForm(kind, form);
  const preview = useLivePreview(
    (fieldOp: FieldOp) => commands.fieldPreview(ids, fieldOp),
    op,
    flow.stage.kind === "edit",
    { delayMs: PREVIEW_DELAY_MS },
  );
  const plan = preview.value;
  const blocked = plan !== null && plan.blockedReason !== null && plan.blockedReason !== undefined;
  const change = (patch: Partial<FieldForm>) => setForm((old) => ({ ...old, ...patch }));

  return (
    <ApplyFlow
      flow={flow}
      title={FIELD_TITLES[kind]}
      subtitle={selectedSubtitle(ids.length)}
      form={<FieldFormView kind={kind} form={form} change={change} />}
      preview={<FieldPreviewView kind={kind} plan={plan} error={preview.error} loading={preview.loading} />}
      note="Annulable depuis le Journal"
      planId={plan && preview.current ? plan.planId : null}
      changes={plan?.changed ?? 0}
      applyLabel={planApplyLabel(plan)}
      applyBlocked={blocked}
      onClose={onClose}
    />
  );
}

function FieldFormView(props: { kind: FieldKind; form: FieldForm; change: (patch: Partial<FieldForm>) => void }) {
  const { kind, form, change } = props;
  if (kind === "active") {
    return (
      <>
        <Segmented
          label="Action"
          value={form.active ? "on" : "off"}
          choices={[
            { value: "on", label: "Activer les produits" },
            { value: "off", label: "Désactiver les produits" },
          ]}
          onChange={(value) => change({ active: value === "on" })}
        />
        <PathNote strong="Chemin rapide" rest=" · lots de 500 · un produit modifié entre-temps revient en conflit." />
      </>
    );
  }
  if (kind === "stock") {
    return (
      <>
        <StockFields
          modeLabel="Opération"
          mode={form.stockMode}
          onMode={(stockMode) => change({ stockMode })}
          quantity={form.stockValue}
          onQuantity={(stockValue) => change({ stockValue })}
          floorZero={form.floorZero}
          onFloorZero={(floorZero) => change({ floorZero })}
        />
        <PathNote
          strong="Chemin complet"
          rest=" · StockAvailable : PrestaShop gère hooks et mouvements de stock. Les produits à déclinaisons sont refusés (stock géré par déclinaison)."
        />
      </>
    );
  }
  return (
    <>
      <div className="field" role="radiogroup" aria-label="Champ">
        <span className="field-label">Champ</span>
        {VALUE_FIELDS.map((choice) => (
          <label key={choice.field} className={choice.field === form.field ? "opt on" : "opt"}>
            <input
              type="radio"
              name="value-field"
              checked={choice.field === form.field}
              onChange={() => change({ field: choice.field })}
            />
            <span className="grow">{choice.label}</span>
            <span className="badge b-ok">rapide</span>
            <span className="hint">{choice.hint}</span>
          </label>
        ))}
      </div>
      <NewValueFields
        value={form.value}
        onValue={(value) => change({ value })}
        onlyIfEmptyLabel="Uniquement si le champ est vide"
        onlyIfEmpty={form.onlyIfEmpty}
        onOnlyIfEmpty={(onlyIfEmpty) => change({ onlyIfEmpty })}
      />
      <PathNote rest="Une même valeur sur plusieurs lignes n'a de sens que pour certains champs. Pour l'EAN, préférez le collage d'une colonne depuis un tableur." />
    </>
  );
}

function FieldPreviewView(props: {
  kind: FieldKind;
  plan: FieldPreview | null;
  error: string | null;
  loading: boolean;
}) {
  const { kind, plan, error } = props;
  return (
    <>
      <PreviewStatus error={error} loading={props.loading} planShown={plan !== null} />
      {plan && (
        <>
          {plan.blockedReason !== null && plan.blockedReason !== undefined && <Blocked reason={plan.blockedReason} />}
          <div className="kpis three" data-testid="kpis">
            <Kpi label="Produits modifiés" value={plan.changed} />
            <Kpi label={kind === "value" ? "Ignorés (déjà renseignés)" : "Déjà dans cet état"} value={plan.unchanged} />
            {kind === "value" && <Kpi label="Bloquant" value={plan.blockedReason ? 1 : 0} look="warn" />}
            {kind === "stock" && (
              <Kpi label="Stock négatif" value={plan.negative} look={plan.negative > 0 ? "warn" : null} />
            )}
          </div>
          <BeforeAfterTable
            lines={plan.lines}
            text={(value) => fieldValueText(kind, value)}
            negative={isNegativeNumber}
          />
        </>
      )}
    </>
  );
}
