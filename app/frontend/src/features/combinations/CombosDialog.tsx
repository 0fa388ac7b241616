/**
 * CombosDialog: one operation on the ticked combinations of the selected
 * products ("combos_grid", then "combos_preview" or "combos_images_preview").
 *
 * Props:
 * - `ids`: the selected product ids.
 * - `profileId`: the open shop's profile (image thumbnails).
 * - `onClose()`: closes the dialog.
 * - `onApplied?()`: called after every apply or undo that returned a result.
 */

import { useEffect, useState } from "react";

import { commands } from "../../api/client";
import { thumbnailUrl } from "../../api/thumbnails";
import type { ComboGrid, ComboOp, ComboPreview, ComboGridRow } from "../../api/types";
import { errorText } from "../../errors";
import { plural } from "../../format";
import { ApplyFlow } from "../apply/ApplyFlow";
import { useApplyFlow, useLivePreview } from "../apply/hooks";
import {
  Alert,
  Blocked,
  Kpi,
  NewValueFields,
  PathNote,
  Segmented,
  StockFields,
  TextField,
} from "../apply/dialogs/parts";
import {
  INITIAL_OPERATION,
  bulkSubtitle,
  comboOpOf,
  filterGroups,
  money2,
  rowShown,
  type OperationForm,
  type OperationKind,
} from "./rules";
import { WindowedRows } from "../../ui/WindowedRows";

export interface CombosDialogProps {
  ids: number[];
  profileId?: string;
  onClose: () => void;
  onApplied?: () => void;
}

const PREVIEW_DELAY_MS = 250;

type Ask =
  | { kind: "op"; comboIds: number[]; op: ComboOp }
  | { kind: "images"; comboIds: number[]; images: Record<string, number[]> };

const OPERATIONS: ReadonlyArray<{ value: OperationKind; label: string }> = [
  { value: "stock", label: "Stock" },
  { value: "impact", label: "Impact prix" },
  { value: "value", label: "Réf. / EAN" },
  { value: "default", label: "Par défaut" },
  { value: "images", label: "Images" },
];

/** The image choice of every product with ticked rows: the user's, else its first ticked combination's. */
export function imageChoice(
  rows: ComboGridRow[],
  ticked: number[],
  chosen: Record<number, number[]>,
): Record<string, number[]> {
  const out: Record<string, number[]> = {};
  for (const row of rows) {
    if (!ticked.includes(row.id) || String(row.productId) in out) continue;
    out[String(row.productId)] = chosen[row.productId] ?? row.imageIds;
  }
  return out;
}

export function CombosDialog({ ids, profileId = "", onClose, onApplied }: CombosDialogProps) {
  const flow = useApplyFlow(onApplied);
  const [grid, setGrid] = useState<ComboGrid | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [pressed, setPressed] = useState<number[]>([]);
  const [ticked, setTicked] = useState<number[]>([]);
  const [form, setForm] = useState<OperationForm>(INITIAL_OPERATION);
  const [chosenImages, setChosenImages] = useState<Record<number, number[]>>({});

  useEffect(() => {
    commands.combosGrid(ids).then(setGrid, (failure) => setLoadError(errorText(failure)));
  }, [ids]);

  const rows = grid?.rows ?? [];
  const groups = grid ? filterGroups(grid.groups, rows) : [];
  const shown = rows.filter((row) => rowShown(groups, pressed, row));
  const images = imageChoice(rows, ticked, chosenImages);
  let ask: Ask | null = null;
  if (ticked.length > 0) {
    if (form.kind === "images") {
      ask = { kind: "images", comboIds: ticked, images };
    } else {
      const op = comboOpOf(form);
      if (op !== null) ask = { kind: "op", comboIds: ticked, op };
    }
  }
  const preview = useLivePreview(
    (value: Ask): Promise<ComboPreview> =>
      value.kind === "images"
        ? commands.combosImagesPreview(ids, value.comboIds, value.images)
        : commands.combosPreview(ids, value.comboIds, value.op),
    ask,
    flow.stage.kind === "edit",
    { delayMs: PREVIEW_DELAY_MS },
  );
  const plan = preview.value;
  const blocked = plan !== null && plan.blockedReason !== null && plan.blockedReason !== undefined;
  const after = new Map((plan?.lines ?? []).map((line) => [line.id, line.after]));
  const change = (patch: Partial<OperationForm>) => setForm((old) => ({ ...old, ...patch }));
  const toggleRow = (id: number) => setTicked((old) => (old.includes(id) ? old.filter((v) => v !== id) : [...old, id]));
  const allShownTicked = shown.length > 0 && shown.every((row) => ticked.includes(row.id));
  const tickAll = () =>
    setTicked((old) =>
      allShownTicked
        ? old.filter((id) => !shown.some((row) => row.id === id))
        : [...old, ...shown.map((row) => row.id).filter((id) => !old.includes(id))],
    );
  const productsTicked = Object.keys(images).map(Number);

  const formView = (
    <>
      {groups.length > 0 && (
        <div className="field" role="group" aria-label="Filtrer par attribut">
          <span className="field-label">Filtrer par attribut</span>
          {groups.map((group) => (
            <div key={group.id} className="chips" role="group" aria-label={group.name}>
              {group.values.map((value) => {
                const on = pressed.includes(value.id);
                return (
                  <button
                    key={value.id}
                    type="button"
                    className={on ? "chip on" : "chip"}
                    aria-pressed={on}
                    onClick={() => setPressed((old) => (on ? old.filter((v) => v !== value.id) : [...old, value.id]))}
                  >
                    {value.name}
                  </button>
                );
              })}
            </div>
          ))}
        </div>
      )}
      <Segmented
        label="Opération"
        value={form.kind}
        choices={OPERATIONS}
        onChange={(kind) => change({ kind, value: "" })}
      />
      {form.kind === "stock" && (
        <>
          <StockFields
            modeLabel="Mode"
            mode={form.stockMode}
            onMode={(stockMode) => change({ stockMode })}
            quantity={form.value}
            onQuantity={(value) => change({ value })}
            placeholder={form.stockMode === "set" ? "0" : "-1"}
            floorZero={form.floorZero}
            onFloorZero={(floorZero) => change({ floorZero })}
          />
        </>
      )}
      {form.kind === "impact" && (
        <>
          <Segmented
            label="Mode"
            value={form.impactChange}
            choices={[
              { value: "set", label: "= € HT" },
              { value: "amount", label: "± € HT" },
              { value: "percent", label: "± % prix final" },
            ]}
            onChange={(impactChange) => change({ impactChange })}
          />
          <TextField label="Valeur" value={form.value} onChange={(value) => change({ value })} />
        </>
      )}
      {form.kind === "value" && (
        <>
          <Segmented
            label="Champ"
            value={form.valueField}
            choices={[
              { value: "reference", label: "Référence" },
              { value: "ean13", label: "EAN13" },
            ]}
            onChange={(valueField) => change({ valueField })}
          />
          <NewValueFields
            value={form.value}
            onValue={(value) => change({ value })}
            onlyIfEmptyLabel="Uniquement si vide"
            onlyIfEmpty={form.onlyIfEmpty}
            onOnlyIfEmpty={(onlyIfEmpty) => change({ onlyIfEmpty })}
          />
        </>
      )}
      {form.kind === "default" && (
        <div className="note small">La première déclinaison cochée de chaque produit devient celle par défaut.</div>
      )}
      {form.kind === "images" && (
        <>
          <div className="note small">
            Les images cochées remplacent celles des déclinaisons cochées, produit par produit. Aucune image cochée : la
            déclinaison n'a plus d'image propre.
          </div>
          {productsTicked.length === 0 && <div className="muted">Cochez des déclinaisons dans le tableau.</div>}
          {productsTicked.map((productId) => {
            const own = (grid?.images ?? []).filter((image) => image.productId === productId);
            const reference = rows.find((row) => row.productId === productId)?.productReference ?? "";
            const current = images[String(productId)] ?? [];
            return (
              <div key={productId} className="field" role="group" aria-label={reference || `Produit #${productId}`}>
                <span className="field-label">{reference || `Produit #${productId}`}</span>
                {own.length === 0 ? (
                  <span className="muted">Aucune image sur ce produit</span>
                ) : (
                  <div className="chips">
                    {own.map((image) => {
                      const on = current.includes(image.id);
                      const tip = `Image ${image.position}${image.cover ? " (couverture)" : ""}`;
                      return (
                        <button
                          key={image.id}
                          type="button"
                          className={on ? "chip on" : "chip"}
                          aria-pressed={on}
                          aria-label={tip}
                          title={tip}
                          onClick={() =>
                            setChosenImages((old) => ({
                              ...old,
                              [productId]: on ? current.filter((id) => id !== image.id) : [...current, image.id],
                            }))
                          }
                        >
                          <img src={thumbnailUrl(profileId, image.id)} alt="" width={28} height={28} />
                        </button>
                      );
                    })}
                  </div>
                )}
              </div>
            );
          })}
        </>
      )}
      <PathNote
        strong="Chemin complet"
        rest=" · un lot par produit · valeurs attendues contrôlées · annulable depuis le Journal"
      />
    </>
  );

  const previewView = (
    <>
      {loadError !== null && <Alert look="err">{loadError}</Alert>}
      {preview.error !== null && <Alert look="err">{preview.error}</Alert>}
      {blocked && <Blocked reason={plan.blockedReason ?? ""} />}
      <div className="kpis four" data-testid="kpis">
        <Kpi label="Cochées" value={ticked.length} />
        <Kpi label="Modifiées" value={plan?.changed ?? 0} />
        <Kpi label="Inchangées" value={plan?.unchanged ?? 0} />
        <Kpi label="Stock négatif" value={plan?.negative ?? 0} look={(plan?.negative ?? 0) > 0 ? "warn" : null} />
      </div>
      <div className="table-scroll">
        <table className="t" data-testid="combo-rows">
          <thead>
            <tr>
              <th>
                <input type="checkbox" aria-label="Tout cocher" checked={allShownTicked} onChange={tickAll} />
              </th>
              <th>Produit</th>
              <th>Déclinaison</th>
              <th>Référence</th>
              <th>EAN13</th>
              <th className="num">Impact HT</th>
              <th className="num">Final TTC</th>
              <th className="num">Stock</th>
              <th>Défaut</th>
              <th>Après</th>
            </tr>
          </thead>
          <WindowedRows rows={shown}>
            {(row) => (
              <tr key={row.id} onClick={() => toggleRow(row.id)}>
                <td>
                  <input
                    type="checkbox"
                    aria-label={`Cocher ${row.reference || row.label}`}
                    checked={ticked.includes(row.id)}
                    onClick={(event) => event.stopPropagation()}
                    onChange={() => toggleRow(row.id)}
                  />
                </td>
                <td className="mono" title={row.productName}>
                  {row.productReference}
                </td>
                <td>{row.label}</td>
                <td className="mono">{row.reference}</td>
                <td className="mono">{row.ean13}</td>
                <td className="num">{money2(row.priceImpact)}</td>
                <td className="num">{money2(row.finalTtc)}</td>
                <td className={row.quantity < 0 ? "num neg" : "num"}>{row.quantity}</td>
                <td>{row.default ? "✓" : ""}</td>
                <td>
                  <b>{after.get(row.id) ?? ""}</b>
                </td>
              </tr>
            )}
          </WindowedRows>
        </table>
        {grid !== null && shown.length === 0 && <div className="muted">Aucune déclinaison pour ce filtre.</div>}
      </div>
    </>
  );

  const changed = plan?.changed ?? 0;
  const products = plan?.products ?? 0;
  const s = plural(products);
  return (
    <ApplyFlow
      flow={flow}
      title="Déclinaisons en masse"
      subtitle={bulkSubtitle(ids.length, grid ? rows.length : null, grid?.simple ?? 0)}
      size="wide"
      form={formView}
      preview={previewView}
      note={plan ? `${products} produit${s} concerné${s}` : "Cochez des déclinaisons puis choisissez une opération"}
      planId={plan && preview.current ? plan.planId : null}
      changes={changed}
      typedConfirmation={false}
      applyLabel={blocked ? "Corriger pour continuer" : `Modifier ${changed} déclinaison${plural(changed)}`}
      applyBlocked={blocked}
      onClose={onClose}
    />
  );
}
