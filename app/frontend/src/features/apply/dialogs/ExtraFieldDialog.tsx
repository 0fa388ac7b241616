/**
 * ExtraFieldDialog: one of the product fields the local cache does not hold
 * ("extra_fields", then "extra_preview", which reads the shop).
 *
 * Props:
 * - `ids`: the selected product ids.
 * - `onClose()`: closes the dialog.
 * - `onApplied?()`: called after every apply or undo that returned a result.
 */

import { useEffect, useState } from "react";

import { commands } from "../../../api/client";
import type { FieldPreview, ProductFields } from "../../../api/types";
import { ApplyFlow } from "../ApplyFlow";
import { useApplyFlow, useLivePreview } from "../hooks";
import { selectedSubtitle } from "../texts";
import { useAsyncAction } from "../../../state/asyncAction";
import { DateField } from "../../../ui/DateField";
import {
  EXTRA_GROUPS,
  FIRST_EXTRA_FIELD,
  extraField,
  extraUnchangedLabel,
  extraValueText,
  initialExtraValue,
  offersOnlyIfEmpty,
  type ExtraField,
} from "./extraFields";
import { planApplyLabel } from "./fieldForm";
import { Alert, BeforeAfterTable, Blocked, Check, Kpi, PathNote } from "./parts";

export interface ExtraFieldDialogProps {
  ids: number[];
  onClose: () => void;
  onApplied?: () => void;
}

interface ExtraRequest {
  field: string;
  value: string;
  onlyIfEmpty: boolean;
}

export function ExtraFieldDialog({ ids, onClose, onApplied }: ExtraFieldDialogProps) {
  const flow = useApplyFlow(onApplied);
  const [info, setInfo] = useState<ProductFields | null>(null);
  const load = useAsyncAction(() => commands.extraFields());
  const [fieldKey, setFieldKey] = useState(FIRST_EXTRA_FIELD);
  const [value, setValue] = useState(() => initialExtraValue(extraField(FIRST_EXTRA_FIELD), null));
  const [onlyIfEmpty, setOnlyIfEmpty] = useState(false);
  const field = extraField(fieldKey);

  // Asked once, when the dialog opens (`load.run` keeps its identity). A second
  // run while the first is under way (a remounted effect) answers nothing, so
  // the first one's answer is kept.
  const runLoad = load.run;
  useEffect(() => {
    void runLoad().then((answer) => {
      if (answer) setInfo(answer);
    });
  }, [runLoad]);

  const request: ExtraRequest = { field: fieldKey, value, onlyIfEmpty: offersOnlyIfEmpty(field) && onlyIfEmpty };
  const preview = useLivePreview(
    (asked: ExtraRequest) => commands.extraPreview(ids, asked.field, asked.value, asked.onlyIfEmpty),
    request,
    flow.stage.kind === "edit",
    { delayMs: 0, automatic: false },
  );
  const plan = preview.value;
  const blocked = plan !== null && plan.blockedReason !== null && plan.blockedReason !== undefined;

  const choose = (key: string) => {
    const chosen = extraField(key);
    setFieldKey(key);
    setValue(initialExtraValue(chosen, info));
    setOnlyIfEmpty(false);
  };

  const formView = (
    <>
      <label className="field">
        <span className="field-label">Champ</span>
        <select value={fieldKey} onChange={(event) => choose(event.target.value)}>
          {EXTRA_GROUPS.map((group) => (
            <optgroup key={group.label} label={group.label}>
              {group.fields.map((candidate) => {
                const absent = info !== null && !info.fields.includes(candidate.key);
                return (
                  <option key={candidate.key} value={candidate.key} disabled={absent}>
                    {absent ? `${candidate.label} (absent de cette version)` : candidate.label}
                  </option>
                );
              })}
            </optgroup>
          ))}
        </select>
      </label>
      <label className="field">
        <span className="field-label">Nouvelle valeur</span>
        <ValueInput field={field} value={value} info={info} onChange={setValue} />
      </label>
      {offersOnlyIfEmpty(field) && (
        <Check label="Uniquement si le champ est vide" checked={onlyIfEmpty} onChange={setOnlyIfEmpty} />
      )}
      <button
        type="button"
        className="btn"
        disabled={info === null || preview.loading || flow.stage.kind !== "edit"}
        onClick={preview.request}
      >
        {preview.loading ? "Lecture sur la boutique…" : "Aperçu"}
      </button>
      <PathNote rest="Ces champs ne sont pas dans le cache local : l'aperçu lit les valeurs actuelles sur la boutique (500 produits par appel). Un produit modifié entre-temps revient en conflit." />
    </>
  );

  const previewView = (
    <>
      {load.error !== null && <Alert look="err">{load.error}</Alert>}
      {preview.error !== null && <Alert look="err">{preview.error}</Alert>}
      {plan === null && preview.error === null && !preview.loading && (
        <div className="muted">Choisissez le champ et la valeur, puis « Aperçu ».</div>
      )}
      {plan && <ExtraPreviewView plan={plan} field={field} info={info} onlyIfEmpty={request.onlyIfEmpty} />}
    </>
  );

  return (
    <ApplyFlow
      flow={flow}
      title="Autres champs"
      subtitle={selectedSubtitle(ids.length)}
      form={formView}
      preview={previewView}
      note="Annulable depuis le Journal"
      planId={plan && preview.current ? plan.planId : null}
      changes={plan?.changed ?? 0}
      applyLabel={planApplyLabel(plan)}
      applyBlocked={blocked}
      onClose={onClose}
    />
  );
}

function ValueInput(props: {
  field: ExtraField;
  value: string;
  info: ProductFields | null;
  onChange: (value: string) => void;
}) {
  const { field, value, onChange } = props;
  switch (field.kind) {
    case "bool":
      return (
        <select value={value} onChange={(event) => onChange(event.target.value)}>
          <option value="true">Oui</option>
          <option value="false">Non</option>
        </select>
      );
    case "choice":
      return (
        <select value={value} onChange={(event) => onChange(event.target.value)}>
          {field.options?.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
      );
    case "tax":
      return (
        <select value={value} onChange={(event) => onChange(event.target.value)}>
          <option value="0">Aucune taxe</option>
          {props.info?.taxRulesGroups.map((group) => (
            <option key={group.id} value={String(group.id)}>
              {group.name}
            </option>
          ))}
        </select>
      );
    case "date":
      return <DateField value={value} onChange={onChange} />;
    default:
      return (
        <input
          type="text"
          inputMode={field.kind === "number" ? "decimal" : undefined}
          placeholder={`${field.hint ?? ""} · vide = effacer`}
          value={value}
          onChange={(event) => onChange(event.target.value)}
        />
      );
  }
}

function ExtraPreviewView(props: {
  plan: FieldPreview;
  field: ExtraField;
  info: ProductFields | null;
  onlyIfEmpty: boolean;
}) {
  const { plan, field, info } = props;
  const blocked = plan.blockedReason !== null && plan.blockedReason !== undefined;
  return (
    <>
      {blocked && <Blocked reason={plan.blockedReason!} />}
      <div className="kpis three" data-testid="kpis">
        <Kpi label="Produits modifiés" value={plan.changed} />
        <Kpi label={extraUnchangedLabel(props.onlyIfEmpty)} value={plan.unchanged} />
        <Kpi label="Bloquant" value={blocked ? 1 : 0} look={blocked ? "warn" : null} />
      </div>
      <BeforeAfterTable lines={plan.lines} text={(value) => extraValueText(field, value, info)} />
    </>
  );
}
