/**
 * CategoryDialog: add, remove or replace the categories of the selected
 * products, optionally with a new default category ("category_preview").
 */

import { useEffect, useMemo, useState } from "react";

import { commands } from "../../api/client";
import type { CategoryMode, CategoryNode, CategoryOp, CategoryPreview } from "../../api/types";
import { ApplyFlow } from "../apply/ApplyFlow";
import { useApplyFlow, useLivePreview } from "../apply/hooks";
import { applyToLabel, needsTypedConfirmation, selectedSubtitle } from "../apply/texts";
import { formatInteger } from "../../format";
import { Alert, Kpi, PathNote, Segmented } from "../apply/dialogs/parts";
import { errorText } from "../../errors";
import { treeOrder, visibleIds } from "./tree";
import { WindowedRows } from "../../ui/WindowedRows";

const PREVIEW_DELAY_MS = 150;

const MODES: ReadonlyArray<{ value: CategoryMode; label: string }> = [
  { value: "add", label: "Ajouter" },
  { value: "remove", label: "Retirer" },
  { value: "replace", label: "Remplacer" },
];
const TREE_TITLES: Record<CategoryMode, string> = {
  add: "Catégories à ajouter",
  remove: "Catégories à retirer",
  replace: "Nouvelles catégories",
};
export const BLOCKED_TEXTS: Record<string, string> = {
  no_category_left: "plus aucune catégorie",
  default_removed: "catégorie par défaut retirée : choisir une autre catégorie par défaut",
};

export interface CategoryDialogProps {
  ids: number[];
  onClose: () => void;
  onApplied?: () => void;
}

export function CategoryDialog({ ids, onClose, onApplied }: CategoryDialogProps) {
  const flow = useApplyFlow(onApplied);
  const [tree, setTree] = useState<CategoryNode[]>([]);
  const [treeError, setTreeError] = useState<string | null>(null);
  const [mode, setMode] = useState<CategoryMode>("add");
  const [ticked, setTicked] = useState<number[]>([]);
  const [defaultCategory, setDefaultCategory] = useState<number | null>(null);
  const [filter, setFilter] = useState("");

  useEffect(() => {
    commands.categoryTree(ids).then(setTree, (error: unknown) => setTreeError(errorText(error)));
  }, [ids]);

  const baseDepth = tree.length === 0 ? 0 : Math.min(...tree.map((n) => n.depth));
  const ordered = useMemo(() => treeOrder(tree).filter((n) => n.depth > baseDepth), [tree, baseDepth]);
  const shown = useMemo(() => visibleIds(ordered, filter), [ordered, filter]);
  const names = useMemo(() => new Map(tree.map((n) => [n.id, n.name])), [tree]);

  const op: CategoryOp | null =
    ticked.length === 0 && defaultCategory === null ? null : { mode, categories: ticked, defaultCategory };
  const preview = useLivePreview(
    (value: CategoryOp) => commands.categoryPreview(ids, value),
    op,
    flow.stage.kind === "edit",
    { delayMs: PREVIEW_DELAY_MS },
  );
  const plan = preview.value;
  const effective = plan ? plan.changed - plan.blocked : 0;
  const toggle = (id: number) => setTicked((old) => (old.includes(id) ? old.filter((x) => x !== id) : [...old, id]));

  const form = (
    <>
      <Segmented label="Mode" value={mode} choices={MODES} onChange={setMode} />
      <label className="field">
        <span className="field-label">{TREE_TITLES[mode]}</span>
        <input type="text" placeholder="Filtrer l'arbre…" value={filter} onChange={(e) => setFilter(e.target.value)} />
      </label>
      {treeError !== null && <Alert look="err">{treeError}</Alert>}
      <div className="cat-tree" role="group" aria-label="Arbre des catégories">
        {ordered
          .filter((node) => shown.has(node.id))
          .map((node) => (
            <label
              key={node.id}
              className={node.active ? "check" : "check muted"}
              style={{ paddingLeft: 8 + (node.depth - baseDepth - 1) * 18 }}
            >
              <input type="checkbox" checked={ticked.includes(node.id)} onChange={() => toggle(node.id)} />
              {node.name}
              {node.selected > 0 && (
                <span className="hint"> {node.selected >= ids.length ? "toutes" : node.selected} déjà</span>
              )}
            </label>
          ))}
      </div>
      <label className="field">
        <span className="field-label">Catégorie par défaut</span>
        <select
          value={defaultCategory ?? ""}
          onChange={(e) => setDefaultCategory(e.target.value === "" ? null : Number(e.target.value))}
        >
          <option value="">Ne pas changer</option>
          {ordered.map((node) => (
            <option key={node.id} value={node.id}>
              {"\u00a0\u00a0".repeat(Math.max(0, node.depth - baseDepth - 1)) + node.name}
            </option>
          ))}
        </select>
      </label>
      <PathNote strong="Chemin complet" rest=" · PrestaShop met à jour hooks et index de recherche · lots de 50." />
    </>
  );

  return (
    <ApplyFlow
      flow={flow}
      title="Catégories"
      subtitle={selectedSubtitle(ids.length)}
      form={form}
      preview={
        op === null ? (
          <div className="muted">Cochez une ou plusieurs catégories.</div>
        ) : (
          <CategoryPreviewView plan={plan} error={preview.error} names={names} />
        )
      }
      note="Annulable depuis le Journal"
      planId={plan && preview.current ? plan.planId : null}
      changes={effective}
      typedConfirmation={needsTypedConfirmation(effective)}
      applyLabel={applyToLabel(effective)}
      onClose={onClose}
    />
  );
}

/** How a category of a line's tags changes: added (after only), removed (before only), or kept (null). */
function categoryChange(line: { before: number[]; after: number[] }, id: number) {
  if (!line.before.includes(id)) return { look: "add", text: "ajoutée" };
  if (!line.after.includes(id)) return { look: "rm", text: "retirée" };
  return null;
}

function CategoryPreviewView(props: {
  plan: CategoryPreview | null;
  error: string | null;
  names: Map<number, string>;
}) {
  const { plan, error, names } = props;
  if (error !== null) return <Alert look="err">{error}</Alert>;
  if (!plan) return <div className="muted">Calcul de l'aperçu…</div>;
  const name = (id: number) => names.get(id) ?? `#${id}`;
  return (
    <>
      <div className="kpis" data-testid="kpis">
        <Kpi label="Associations ajoutées" value={`+${plan.added}`} />
        <Kpi label="Associations retirées" value={`-${plan.removed}`} />
        <Kpi label="Produits modifiés" value={plan.changed - plan.blocked} />
        <Kpi label="Bloqués" value={plan.blocked} look={plan.blocked > 0 ? "warn" : null} />
      </div>
      {plan.blocked > 0 && (
        <Alert look="warn">
          {formatInteger(plan.blocked)} produits ne seront pas modifiés (voir le motif ci-dessous).
        </Alert>
      )}
      <div className="row2 tight wrap" data-testid="preview-legend">
        <span className="lbl grow">Aperçu par produit</span>
        <span className="tag add">ajoutée</span>
        <span className="tag rm">retirée</span>
        <span className="tag def">par défaut</span>
      </div>
      <div className="table-scroll">
        <table className="t" data-testid="preview-lines" aria-label="Aperçu par produit">
          <thead>
            <tr>
              <th>Référence</th>
              <th>Nom</th>
              <th>Catégories après</th>
            </tr>
          </thead>
          <WindowedRows rows={plan.lines}>
            {(line) => (
              <tr key={line.id}>
                <td className="mono">{line.reference}</td>
                <td className="ellipsis">{line.name}</td>
                <td>
                  {line.blocked ? (
                    <span className="badge b-err">{BLOCKED_TEXTS[line.blocked]}</span>
                  ) : (
                    [...line.after, ...line.before.filter((id) => !line.after.includes(id))].map((id) => {
                      const change = categoryChange(line, id);
                      const isDefault = id === line.defaultAfter;
                      const title = [change?.text, isDefault ? "par défaut" : null].filter(Boolean).join(" · ");
                      return (
                        <span
                          key={id}
                          className={["tag", change?.look, isDefault ? "def" : null].filter(Boolean).join(" ")}
                          title={title || undefined}
                        >
                          {name(id)}
                        </span>
                      );
                    })
                  )}
                </td>
              </tr>
            )}
          </WindowedRows>
        </table>
      </div>
    </>
  );
}
