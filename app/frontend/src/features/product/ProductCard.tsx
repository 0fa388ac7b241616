/**
 * ProductCard: one product from the local cache, its main fields edited in
 * place (each change applied at once, with an undo offer), its texts read
 * live from the shop and what the app changed on it.
 *
 * Props: `productId`; `revision` (raised by the opener after every apply made
 * from a dialog: the card reads the product again); `profileId` (thumbnail);
 * `onClose`; `onChanged` (after a change: the grid reloads its rows);
 * `onOpenDialog(kind)` (a bulk dialog on this one product).
 */

import "./product.css";

import { useEffect, useState, type KeyboardEvent, type ReactNode } from "react";

import { commands } from "../../api/client";
import { thumbnailUrl } from "../../api/thumbnails";
import type { CellEdit, ProductDetail, TextsData } from "../../api/types";
import { formatDateTime, formatDecimal, formatMoney } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { CombinationsTab } from "../combinations/CombinationsTab";
import { fieldLabel } from "../journal/lineDisplay";
import {
  CARD_FIELDS,
  CARD_TABS,
  cellError,
  cutValue,
  formFromDetail,
  formNumber,
  historyStatus,
  isModified,
  lengthOf,
  modifiedEdits,
  outcomeMessage,
  plainText,
  saveLabel,
  tabLabel,
  type CardMessage,
  type CardTab,
  type ChangeOutcome,
  type FormValues,
} from "./cardModel";

/** The bulk dialogs the card opens on its product. */
export type CardDialogKind = "categories" | "value" | "extra" | "promo" | "combinations" | "combos" | "texts";

interface Props {
  productId: number;
  revision: number;
  profileId: string;
  onClose: () => void;
  onChanged: () => void;
  onOpenDialog: (kind: CardDialogKind) => void;
}

/** "cells_preview" then, when something changes and nothing is refused, "bulk_apply". */
async function applyEdits(edits: CellEdit[]): Promise<ChangeOutcome> {
  const preview = await commands.cellsPreview(edits);
  const refused = cellError(preview);
  if (refused !== null) throw new Error(refused);
  if (preview.changed === 0) return { kind: "nothing" };
  return { kind: "applied", result: await commands.bulkApply(preview.planId) };
}

export function ProductCard({ productId, revision, profileId, onClose, onChanged, onOpenDialog }: Props) {
  const [tab, setTab] = useState<CardTab>("general");
  const [detail, setDetail] = useState<ProductDetail | null>(null);
  const [values, setValues] = useState<FormValues | null>(null);
  const [message, setMessage] = useState<CardMessage | null>(null);

  // `keepValues`: what is typed stays (after a change the shop refused).
  const load = useAsyncAction(async (keepValues: boolean = false) => {
    const read = await commands.productDetail(productId);
    setDetail(read);
    if (!keepValues) setValues(formFromDetail(read));
  });
  const { run: reload } = load;
  useEffect(() => {
    void reload(false);
  }, [reload, productId, revision]);

  const after = (outcome: ChangeOutcome, success: string, offerUndo: boolean) => {
    const shown = outcomeMessage(outcome, success, offerUndo);
    setMessage(shown);
    // A conflict or a refusal on the shop wrote nothing: the form keeps what was typed.
    void reload(outcome.kind === "applied" && !shown.good);
    onChanged();
  };
  const change = useAsyncAction(async (edits: CellEdit[], success: string) => {
    setMessage(null);
    after(await applyEdits(edits), success, true);
  });
  const undo = useAsyncAction(async (actionId: number) => {
    setMessage((shown) => (shown ? { ...shown, undo: null } : shown));
    const plan = await commands.undoPreview(actionId);
    after({ kind: "applied", result: await commands.bulkApply(plan.planId) }, "Annulé.", false);
  });

  const edits = detail && values ? modifiedEdits(detail, values) : [];
  const busy = change.running || undo.running;
  const save = () => {
    if (edits.length > 0 && !busy) void change.run(edits, "Enregistré.");
  };
  const toggleActive = () => {
    if (!detail) return;
    const edit = { id: detail.id, column: "active", value: detail.active ? "false" : "true" };
    void change.run([edit], detail.active ? "Produit désactivé." : "Produit activé.");
  };
  const error = load.error ?? change.error ?? undo.error;

  const closeOnEscape = (event: KeyboardEvent) => {
    if (event.key === "Escape") onClose();
  };

  const bodies: Record<CardTab, () => ReactNode> = {
    general: () =>
      detail &&
      values && (
        <GeneralTab
          detail={detail}
          values={values}
          modified={edits.length}
          busy={busy}
          onValue={(column, text) => setValues({ ...values, [column]: text })}
          onSave={save}
          onRestore={() => void reload(false)}
          onOpenDialog={onOpenDialog}
        />
      ),
    combinations: () => <CombinationsTab productId={productId} revision={revision} onOpen={onOpenDialog} />,
    texts: () => <TextsTab productId={productId} revision={revision} onEdit={() => onOpenDialog("texts")} />,
    history: () => detail && <HistoryTab detail={detail} />,
  };

  return (
    <div
      className="veil"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="dlg pd product-card" role="dialog" aria-label="Fiche produit" onKeyDown={closeOnEscape}>
        <div className="dlg-head">
          {detail && detail.imageId > 0 ? (
            <img className="pc-thumb" src={thumbnailUrl(profileId, detail.imageId)} alt="" />
          ) : (
            <span className="pc-thumb" />
          )}
          <div className="grow">
            <div className="title" data-testid="card-name">
              {detail ? detail.name : "…"} {detail && !detail.active && <span className="badge off">inactif</span>}
            </div>
            {detail && (
              <div className="muted" data-testid="card-subtitle">
                #{detail.id} · {detail.reference === "" ? "sans référence" : detail.reference} · {detail.category}
              </div>
            )}
          </div>
          {detail && (
            <button type="button" className="btn sm" disabled={busy} onClick={toggleActive}>
              {detail.active ? "Désactiver" : "Activer"}
            </button>
          )}
          <button type="button" className="btn ghost sm" aria-label="Fermer" onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="pc-tabs" role="tablist">
          {CARD_TABS.map((entry) => (
            <button
              key={entry.key}
              type="button"
              role="tab"
              aria-selected={tab === entry.key}
              className={tab === entry.key ? "on" : undefined}
              onClick={() => setTab(entry.key)}
            >
              {tabLabel(entry, detail?.history.length ?? 0)}
            </button>
          ))}
        </div>
        {error !== null && (
          <div className="alert err" role="alert">
            {error}
          </div>
        )}
        {message && (
          <div className={message.good ? "alert ok" : "alert warn"} data-testid="card-message">
            <span className="grow">{message.text}</span>
            {message.undo !== null && (
              <button
                type="button"
                className="btn sm"
                disabled={busy}
                onClick={() => message.undo !== null && void undo.run(message.undo)}
              >
                Annuler
              </button>
            )}
          </div>
        )}
        <div className="pc-body">{bodies[tab]()}</div>
      </div>
    </div>
  );
}

interface GeneralProps {
  detail: ProductDetail;
  values: FormValues;
  modified: number;
  busy: boolean;
  onValue: (column: keyof FormValues, text: string) => void;
  onSave: () => void;
  onRestore: () => void;
  onOpenDialog: (kind: CardDialogKind) => void;
}

function GeneralTab({ detail, values, modified, busy, onValue, onSave, onRestore, onOpenDialog }: GeneralProps) {
  return (
    <div className="pc-general">
      <form
        className="form-grid pc-form"
        onSubmit={(event) => {
          event.preventDefault();
          onSave();
        }}
      >
        {CARD_FIELDS.map(({ column, label, numeric }) => (
          <label key={column} className={column === "name" ? "field pc-span" : "field"}>
            <span className="field-label">
              {label}
              {isModified(column, values[column], detail) && " •"}
            </span>
            <input
              value={values[column]}
              inputMode={numeric ? "decimal" : undefined}
              onChange={(event) => onValue(column, event.target.value)}
            />
          </label>
        ))}
        <div className="pc-span pc-actions">
          <button type="submit" className="btn pri" disabled={modified === 0 || busy}>
            {saveLabel(modified)}
          </button>
          {modified > 0 && (
            <button type="button" className="btn" disabled={busy} onClick={onRestore}>
              Rétablir
            </button>
          )}
        </div>
        <div className="pc-span small-note">
          Prix HT et TTC : saisissez l&apos;un ou l&apos;autre. Journal et annulation comme dans la grille.
        </div>
      </form>
      <div className="pc-side">
        <div className="kv">
          <span>Marge</span>
          <span>{detail.margin === null ? "—" : `${formatDecimal(detail.margin, 0, 2)} %`}</span>
          <span>TVA</span>
          <span>{formNumber(detail.taxRate)} %</span>
          <span>Prix TTC</span>
          <span>{formatMoney(detail.priceTtc)} €</span>
          <span>Poids</span>
          <span>{formNumber(detail.weight)} kg</span>
        </div>
        <h3 className="h3">Catégories</h3>
        <div className="pc-tags" data-testid="card-categories">
          {detail.categories.map(([id, path]) => (
            <span
              key={id}
              className={id === detail.defaultCategoryId ? "tag def" : "tag"}
              title={id === detail.defaultCategoryId ? "Catégorie par défaut" : undefined}
            >
              {path === "" ? `#${id}` : path}
            </span>
          ))}
        </div>
        <div className="pc-dialogs">
          <button type="button" className="btn sm" onClick={() => onOpenDialog("categories")}>
            Catégories…
          </button>
          <button type="button" className="btn sm" onClick={() => onOpenDialog("value")}>
            Poids, référence…
          </button>
          <button type="button" className="btn sm" onClick={() => onOpenDialog("extra")}>
            Autres champs…
          </button>
          <button type="button" className="btn sm" onClick={() => onOpenDialog("promo")}>
            Prix spécifique…
          </button>
        </div>
      </div>
    </div>
  );
}

function TextsTab({ productId, revision, onEdit }: { productId: number; revision: number; onEdit: () => void }) {
  const [texts, setTexts] = useState<TextsData | null>(null);
  const read = useAsyncAction(async () => {
    setTexts(null);
    setTexts(await commands.productTexts(productId));
  });
  const { run } = read;
  useEffect(() => {
    void run();
  }, [run, productId, revision]);

  return (
    <div className="pc-texts">
      <div className="pc-actions">
        <button type="button" className="btn sm" onClick={onEdit}>
          Modifier les textes…
        </button>
        <span className="small-note">Lus sur la boutique à l&apos;ouverture de l&apos;onglet.</span>
      </div>
      {read.error !== null && (
        <div className="alert err" role="alert">
          {read.error}
        </div>
      )}
      {read.running && <div className="muted">Lecture des textes…</div>}
      {texts?.items.map((item) => {
        const language = texts.languages.find((candidate) => candidate.id === item.langId);
        const summary = plainText(item.descriptionShort);
        return (
          <section key={item.langId} className="pc-lang" data-testid="card-texts">
            <h3 className="h3">{language ? `${language.name} (${language.iso})` : `Langue ${item.langId}`}</h3>
            <div className="kv pc-kv">
              <span>Nom</span>
              <span>{item.name}</span>
              <span>Résumé</span>
              <span>{summary === "" ? "vide" : summary}</span>
              <span>Balise titre</span>
              <span>
                {item.metaTitle === "" ? "vide" : item.metaTitle}{" "}
                <span className="muted">{lengthOf(item.metaTitle, 70)}</span>
              </span>
              <span>Méta description</span>
              <span>
                {item.metaDescription === "" ? "vide" : item.metaDescription}{" "}
                <span className="muted">{lengthOf(item.metaDescription, 160)}</span>
              </span>
              <span>URL</span>
              <span className="mono">{item.linkRewrite}</span>
            </div>
          </section>
        );
      })}
    </div>
  );
}

function HistoryTab({ detail }: { detail: ProductDetail }) {
  if (detail.history.length === 0) {
    return <div className="empty">Aucune modification faite par l&apos;app sur ce produit.</div>;
  }
  return (
    <div className="table-scroll">
      <table className="t" data-testid="card-history">
        <thead>
          <tr>
            <th>Date</th>
            <th>Action</th>
            <th>Champ</th>
            <th>Avant</th>
            <th>Après</th>
            <th>Statut</th>
          </tr>
        </thead>
        <tbody>
          {detail.history.map((row, index) => (
            <tr key={`${row.actionId}:${row.field}:${index}`}>
              <td>{formatDateTime(row.startedAt)}</td>
              <td>{row.label}</td>
              <td>{fieldLabel(row.field)}</td>
              <td title={row.old}>{cutValue(row.old)}</td>
              <td title={row.new}>{cutValue(row.new)}</td>
              <td title={row.message ?? undefined}>{historyStatus(row.status)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
