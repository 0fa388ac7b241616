/**
 * GenerateDialog: new combinations of one product from chosen attribute
 * values ("combinations_generate"), edited in a table, then created
 * ("combinations_plan") and applied.
 *
 * Props:
 * - `productId`: the product.
 * - `onClose()`: closes the dialog.
 * - `onApplied?()`: called after every apply or undo that returned a result.
 */

import { useEffect, useRef, useState } from "react";

import { commands } from "../../api/client";
import type { AttributeGroup, CombinationsInfo, Draft } from "../../api/types";
import { errorText } from "../../errors";
import { plural } from "../../format";
import { ApplyFlow } from "../apply/ApplyFlow";
import { useApplyFlow } from "../apply/hooks";
import { Alert, Check, PathNote } from "../apply/dialogs/parts";
import {
  attributeLabel,
  countLine,
  defaultTemplate,
  digitsOnly,
  money2,
  newBadge,
  shownGroups,
  stockCell,
  stockOf,
} from "./rules";

export interface GenerateDialogProps {
  productId: number;
  onClose: () => void;
  onApplied?: () => void;
}

const GENERATE_DELAY_MS = 300;

export function GenerateDialog({ productId, onClose, onApplied }: GenerateDialogProps) {
  const flow = useApplyFlow(onApplied);
  const [info, setInfo] = useState<CombinationsInfo | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [chosen, setChosen] = useState<number[]>([]);
  const [typedTemplate, setTypedTemplate] = useState<string | null>(null);
  const [stock, setStock] = useState("0");
  const [withEan, setWithEan] = useState(false);
  const [prefix, setPrefix] = useState("");
  const [drafts, setDrafts] = useState<Draft[]>([]);
  const [generating, setGenerating] = useState(false);
  const [planning, setPlanning] = useState(false);
  const asked = useRef(0);

  useEffect(() => {
    commands.combinationsInfo(productId).then(setInfo, (failure) => setError(errorText(failure)));
  }, [productId]);

  const groups: AttributeGroup[] = info ? shownGroups(info.groups) : [];
  const template = typedTemplate ?? defaultTemplate(groups, chosen);
  const editing = flow.stage.kind === "edit";

  useEffect(() => {
    if (!info || !editing) return;
    const seq = ++asked.current;
    const quantity = stockOf(stock);
    if (chosen.length === 0 || quantity === null) {
      setDrafts([]);
      setGenerating(false);
      return;
    }
    setGenerating(true);
    const timer = setTimeout(() => {
      const eanPrefix = withEan && prefix !== "" ? prefix : null;
      commands.combinationsGenerate(productId, chosen, template, quantity, eanPrefix).then(
        (answer) => {
          if (seq !== asked.current) return;
          setDrafts(answer);
          setError(null);
          setGenerating(false);
        },
        (failure) => {
          if (seq !== asked.current) return;
          setDrafts([]);
          setError(errorText(failure));
          setGenerating(false);
        },
      );
    }, GENERATE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [info, editing, productId, chosen, template, stock, withEan, prefix]);

  const existing = info?.combinations ?? [];
  const used = new Set(existing.flatMap((combination) => combination.attributeIds));
  const count = countLine(groups, chosen);
  const toggle = (id: number) => setChosen((old) => (old.includes(id) ? old.filter((v) => v !== id) : [...old, id]));
  const edit = (index: number, patch: Partial<Draft>) =>
    setDrafts((old) => old.map((draft, at) => (at === index ? { ...draft, ...patch } : draft)));
  const makeDefault = (index: number) =>
    setDrafts((old) => old.map((draft, at) => ({ ...draft, default: at === index })));
  const anyDraftDefault = drafts.some((draft) => draft.default);

  const prepare = async (): Promise<number | null> => {
    setPlanning(true);
    try {
      const plan = await commands.combinationsPlan(productId, drafts);
      setError(null);
      return plan.planId;
    } catch (failure) {
      setError(errorText(failure));
      return null;
    } finally {
      setPlanning(false);
    }
  };

  const title = `Déclinaisons · ${info ? info.name : "…"}`;
  const n = existing.length;
  const subtitle = info ? `${info.reference} · ${n} déclinaison${plural(n)} existante${plural(n)}` : "…";

  const form = (
    <>
      {groups.map((group) => (
        <div key={group.id} className="field" role="group" aria-label={group.name}>
          <span className="field-label">{group.name}</span>
          <div className="chips">
            {group.values.map((value) => {
              const on = chosen.includes(value.id);
              const have = used.has(value.id);
              return (
                <button
                  key={value.id}
                  type="button"
                  className={on ? "chip on" : have ? "chip have" : "chip"}
                  aria-pressed={on}
                  title={have ? "Déjà utilisée par une déclinaison" : undefined}
                  onClick={() => toggle(value.id)}
                >
                  {group.isColor && value.color !== "" && (
                    <span className="sw" style={{ background: value.color }} aria-hidden="true" />
                  )}
                  {value.name}
                </button>
              );
            })}
          </div>
        </div>
      ))}
      <div className="field" data-testid="combo-count">
        {count.text} combinaisons
        {count.total > 0 && <span className="badge b-ok">{newBadge(drafts.length)}</span>}
      </div>
      <label className="field">
        <span className="field-label">Modèle de référence</span>
        <input type="text" value={template} onChange={(event) => setTypedTemplate(event.target.value)} />
        <span className="muted small mono">
          → {drafts.length > 0 ? drafts[0].reference : "{ref} et {Nom du groupe}"}
        </span>
      </label>
      <label className="field">
        <span className="field-label">Stock initial</span>
        <input type="text" inputMode="numeric" value={stock} onChange={(event) => setStock(event.target.value)} />
      </label>
      <Check label="Générer les EAN13" checked={withEan} onChange={setWithEan} />
      {withEan && (
        <label className="field">
          <span className="field-label">Préfixe (7 à 11 chiffres)</span>
          <input
            type="text"
            inputMode="numeric"
            placeholder="376012345"
            value={prefix}
            onChange={(event) => setPrefix(digitsOnly(event.target.value))}
          />
        </label>
      )}
      <PathNote
        strong="Chemin complet"
        rest=" · créations dédoublonnées par clé client · annulable depuis le Journal"
      />
    </>
  );

  const preview = (
    <>
      {error !== null && <Alert look="err">{error}</Alert>}
      <div className="h2">Déclinaisons après génération</div>
      <div className="muted small">Les cellules restent éditables avant de créer</div>
      <div className="table-scroll">
        <table className="t drafts" data-testid="drafts">
          <thead>
            <tr>
              <th>Référence</th>
              <th>Attributs</th>
              <th>Impact HT</th>
              <th>Stock</th>
              <th>EAN13</th>
              <th>Défaut</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {existing.map((combination) => (
              <tr key={`c${combination.id}`} className="mute" data-testid="existing">
                <td className="mono">{combination.reference}</td>
                <td>{attributeLabel(info?.groups ?? [], combination.attributeIds)}</td>
                <td className="num">{money2(combination.priceImpact)}</td>
                <td className="num">{combination.quantity}</td>
                <td className="mono">{combination.ean13}</td>
                <td>
                  <input
                    type="radio"
                    aria-label="Défaut actuel"
                    disabled
                    checked={combination.default && !anyDraftDefault}
                    readOnly
                  />
                </td>
                <td />
              </tr>
            ))}
            {drafts.map((draft, index) => (
              <tr key={`d${draft.attributeIds.join("-")}`} data-testid="draft">
                <td>
                  <input
                    type="text"
                    className="cell mono ref"
                    aria-label="Référence"
                    value={draft.reference}
                    onChange={(event) => edit(index, { reference: event.target.value })}
                  />
                </td>
                <td>{draft.label}</td>
                <td>
                  <input
                    type="text"
                    className="cell num"
                    aria-label="Impact prix"
                    value={draft.priceImpact}
                    onChange={(event) => edit(index, { priceImpact: event.target.value })}
                  />
                </td>
                <td>
                  <DraftStock quantity={draft.quantity} onChange={(quantity) => edit(index, { quantity })} />
                </td>
                <td>
                  <input
                    type="text"
                    className="cell mono ean"
                    aria-label="EAN13"
                    value={draft.ean13}
                    onChange={(event) => edit(index, { ean13: digitsOnly(event.target.value, 13) })}
                  />
                </td>
                <td>
                  <input
                    type="radio"
                    name="draft-default"
                    aria-label="Déclinaison par défaut"
                    checked={draft.default}
                    onChange={() => makeDefault(index)}
                  />
                </td>
                <td>
                  <button
                    type="button"
                    className="btn ghost sm"
                    aria-label="Retirer"
                    onClick={() => setDrafts((old) => old.filter((_, at) => at !== index))}
                  >
                    ✕
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </>
  );

  return (
    <ApplyFlow
      flow={flow}
      title={title}
      subtitle={subtitle}
      size="wide"
      form={form}
      preview={preview}
      note="Les déclinaisons existantes ne sont pas modifiées"
      planId={null}
      prepare={prepare}
      changes={generating || planning ? 0 : drafts.length}
      typedConfirmation={false}
      applyLabel={`Créer ${drafts.length} déclinaison${plural(drafts.length)}`}
      onClose={onClose}
    />
  );
}

const stockOfCell = (text: string) => (text === "" || text === "-" ? 0 : Number(text));

/**
 * A draft's stock as typed: a lone minus (on its way to a negative stock) or
 * an empty cell stays on screen while it counts as 0.
 */
function DraftStock({ quantity, onChange }: { quantity: number; onChange: (quantity: number) => void }) {
  const [typed, setTyped] = useState(String(quantity));
  // A quantity set from elsewhere (a new generation) replaces what was typed.
  const shown = stockOfCell(typed) === quantity ? typed : String(quantity);
  return (
    <input
      type="text"
      className="cell num"
      aria-label="Stock"
      value={shown}
      onChange={(event) => {
        const text = stockCell(event.target.value);
        setTyped(text);
        onChange(stockOfCell(text));
      }}
    />
  );
}
