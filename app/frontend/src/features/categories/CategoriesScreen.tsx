/**
 * The shop's category tree, searchable, and the card of the chosen category.
 * Each edit is planned and applied at once, with an undo offer.
 */

import "./categories.css";

import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { commands } from "../../api/client";
import type { CategoryEdit, CategoryNode, UndoPreview } from "../../api/types";
import { formatInteger } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { CategoryTextsSection } from "./CategoryTextsSection";
import {
  CategoryIndex,
  dropZone,
  isTopLevel,
  LAST_PLACE,
  reportWarning,
  undoMessage,
  type DropZone,
} from "./screenModel";

interface Props {
  /** Whether the shop's module may write categories ("categories.write"). */
  canWrite: boolean;
  /** Shown where editing is not allowed. */
  writeTooltip: string;
  /** Sets the grid's category filter and shows the catalogue. */
  onShowProducts: (categoryId: number) => void;
  /** Runs after each change on the shop: the workspace synchronises and reloads its category list. */
  onChanged: () => void;
}

interface Message {
  text: string;
  good: boolean;
}

const NBSP2 = "\u00a0\u00a0";

type Outcome = { kind: "nothing" } | { kind: "applied"; result: Awaited<ReturnType<typeof commands.bulkApply>> };

export function CategoriesScreen({ canWrite, writeTooltip, onShowProducts, onChanged }: Props) {
  const [nodes, setNodes] = useState<CategoryNode[]>([]);
  const [expanded, setExpanded] = useState<Set<number>>(new Set());
  const [chosenId, setChosenId] = useState<number | null>(null);
  const [search, setSearch] = useState("");
  const [message, setMessage] = useState<Message | null>(null);
  const [undo, setUndo] = useState<{ actionId: number; label: string } | null>(null);
  const [drag, setDrag] = useState<{ id: number; target: { id: number; zone: DropZone } | null } | null>(null);
  const index = useMemo(() => new CategoryIndex(nodes), [nodes]);

  const list = useAsyncAction(async () => {
    const fresh = await commands.categoriesList();
    setNodes(fresh);
    return new CategoryIndex(fresh);
  });
  const edit = useAsyncAction(async (plan: () => Promise<UndoPreview>): Promise<Outcome> => {
    const planned = await plan();
    if (planned.lines === 0) return { kind: "nothing" };
    return { kind: "applied", result: await commands.bulkApply(planned.planId) };
  });
  const undoAction = useAsyncAction(async (actionId: number) => {
    const planned = await commands.undoPreview(actionId);
    return commands.bulkApply(planned.planId);
  });

  const runList = list.run;
  useEffect(() => {
    void (async () => {
      const loaded = await runList();
      if (loaded)
        setExpanded(
          new Set(
            loaded
              .roots()
              .filter(isTopLevel)
              .map((n) => n.id),
          ),
        );
    })();
  }, [runList]);

  const choose = useCallback(
    (node: CategoryNode, within: CategoryIndex = index) => {
      setChosenId(node.id);
      setExpanded((open) => new Set([...open, ...within.path(node).map((n) => n.id)]));
    },
    [index],
  );

  /** Resolves with whether the plan went through (or had nothing to do): a refused one leaves the form as typed. */
  async function apply(
    plan: () => Promise<UndoPreview>,
    options: { image?: boolean; created?: { parentId: number; name: string } } = {},
  ): Promise<boolean> {
    setMessage(null);
    setUndo(null);
    const outcome = await edit.run(plan);
    if (!outcome) return false;
    if (outcome.kind === "nothing") {
      setMessage({ text: "Aucun changement.", good: true });
      return true;
    }
    const { result } = outcome;
    const warning = reportWarning(result.report);
    if (warning) setMessage({ text: warning, good: false });
    else if (options.image) setMessage({ text: `${result.label} · ne s'annule pas depuis le Journal`, good: true });
    else setUndo({ actionId: result.actionId, label: result.label });
    const loaded = await list.run();
    if (loaded && options.created) {
      const made = loaded.created(options.created.parentId, options.created.name);
      if (made) choose(made, loaded);
    }
    onChanged();
    return true;
  }

  const applyEdit = (categoryEdit: CategoryEdit, created?: { parentId: number; name: string }) =>
    apply(() => commands.categoryEditPreview(categoryEdit), { created });

  async function runUndo() {
    if (!undo) return;
    const result = await undoAction.run(undo.actionId);
    if (!result) return;
    setMessage(undoMessage(result, undo.label));
    setUndo(null);
    await list.run();
    onChanged();
  }

  const chosen = chosenId !== null ? (index.byId.get(chosenId) ?? null) : null;
  const error = list.error ?? edit.error ?? undoAction.error;
  const busy = edit.running;

  // A release counts only over the row that is the current target.
  function finishDrag(event: React.PointerEvent) {
    const row = (event.target as Element).closest("[data-id]");
    if (drag?.target && row && Number(row.getAttribute("data-id")) === drag.target.id) {
      const move = index.dropMove(drag.id, drag.target.id, drag.target.zone);
      if (move) {
        if (drag.target.zone === "inside") setExpanded((open) => new Set([...open, drag.target!.id]));
        void applyEdit({ kind: "move", id: drag.id, ...move });
      }
    }
    setDrag(null);
  }

  function pointerOver(event: React.PointerEvent, node: CategoryNode) {
    if (!drag) return;
    if (index.subtree(drag.id).has(node.id)) {
      if (drag.target) setDrag({ id: drag.id, target: null });
      return;
    }
    const box = event.currentTarget.getBoundingClientRect();
    const zone = dropZone(node, box.height > 0 ? (event.clientY - box.top) / box.height : 0.5);
    if (drag.target?.id !== node.id || drag.target.zone !== zone)
      setDrag({ id: drag.id, target: { id: node.id, zone } });
  }

  return (
    <div
      className="categories"
      onPointerUp={(event) => drag && finishDrag(event)}
      onPointerLeave={() => drag && setDrag(null)}
    >
      <div className="cs-side">
        <div className="cs-bar">
          <input
            className="input-sm grow"
            aria-label="Rechercher une catégorie"
            placeholder="Rechercher une catégorie…"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <button type="button" className="btn sm" onClick={() => setExpanded(new Set(nodes.map((n) => n.id)))}>
            Tout déplier
          </button>
          <button
            type="button"
            className="btn sm"
            onClick={() =>
              setExpanded(
                new Set(
                  index
                    .roots()
                    .filter(isTopLevel)
                    .map((n) => n.id),
                ),
              )
            }
          >
            Replier
          </button>
        </div>
        {search.trim() === "" ? (
          <div className="cs-tree" role="tree" aria-label="Catégories">
            {index.rows(expanded).map(({ node, level }) => {
              const hasChildren = index.childrenOf(node.id).length > 0;
              const open = expanded.has(node.id);
              const zone = drag?.target?.id === node.id ? drag.target.zone : null;
              return (
                <div
                  key={node.id}
                  role="treeitem"
                  aria-selected={node.id === chosenId}
                  aria-expanded={hasChildren ? open : undefined}
                  data-id={node.id}
                  className={`cs-row${node.id === chosenId ? " sel" : ""}${zone ? ` drop-${zone}` : ""}${drag?.id === node.id ? " dragged" : ""}`}
                  style={{ paddingLeft: 6 + level * 18 }}
                  onClick={() => choose(node)}
                  onPointerMove={(event) => pointerOver(event, node)}
                >
                  {hasChildren ? (
                    <button
                      type="button"
                      className="cs-toggle"
                      aria-label={open ? "Replier" : "Déplier"}
                      onClick={(event) => {
                        event.stopPropagation();
                        setExpanded((current) => {
                          const next = new Set(current);
                          if (open) next.delete(node.id);
                          else next.add(node.id);
                          return next;
                        });
                      }}
                    >
                      {open ? "▾" : "▸"}
                    </button>
                  ) : (
                    <span className="cs-toggle" />
                  )}
                  {canWrite && !isTopLevel(node) && (
                    <span
                      className="cs-grip"
                      title="Glisser pour déplacer ou réordonner"
                      onPointerDown={(event) => {
                        if (event.button !== 0) return;
                        event.preventDefault();
                        event.stopPropagation();
                        setDrag({ id: node.id, target: null });
                      }}
                    >
                      ⠿
                    </span>
                  )}
                  <span className={node.active ? "cs-name" : "cs-name muted"}>{node.name}</span>
                  {!node.active && <span className="badge off">inactive</span>}
                  <span className="cs-count">{formatInteger(node.products)}</span>
                </div>
              );
            })}
          </div>
        ) : (
          <SearchResults index={index} text={search} onChoose={(node) => choose(node)} />
        )}
        <div className="cs-help muted">
          Nombre de produits associés directement ·{" "}
          {canWrite
            ? "⠿ glisser : au-dessus ou en dessous pour réordonner, au milieu pour ranger dedans"
            : writeTooltip}
        </div>
      </div>
      <div className="cs-main">
        {error && (
          <div className="alert err" role="alert" data-testid="categories-error">
            {error}
          </div>
        )}
        {message && (
          <div className={message.good ? "alert ok" : "alert warn"} role="status" data-testid="categories-message">
            {message.text}
          </div>
        )}
        {undo && (
          <div className="alert ok" role="status" data-testid="categories-undo">
            {undo.label}{" "}
            <button type="button" className="btn sm" disabled={undoAction.running} onClick={() => void runUndo()}>
              Annuler
            </button>
          </div>
        )}
        {chosen ? (
          <CategoryCard
            key={chosen.id}
            node={chosen}
            index={index}
            canWrite={canWrite}
            writeTooltip={writeTooltip}
            busy={busy}
            onShowProducts={onShowProducts}
            onEdit={applyEdit}
            onApply={(plan, image) => apply(plan, { image })}
          />
        ) : (
          <div className="empty">Choisissez une catégorie dans l'arbre.</div>
        )}
      </div>
    </div>
  );
}

function SearchResults({
  index,
  text,
  onChoose,
}: {
  index: CategoryIndex;
  text: string;
  onChoose: (node: CategoryNode) => void;
}) {
  const found = index.search(text);
  if (found.length === 0) return <div className="empty">Aucune catégorie ne correspond.</div>;
  return (
    <div className="cs-tree" role="list" aria-label="Catégories trouvées">
      {found.map((node) => {
        const path = index.path(node);
        return (
          <button
            key={node.id}
            type="button"
            role="listitem"
            className="cs-row cs-found"
            onClick={() => onChoose(node)}
          >
            {path.length > 0 && <span className="muted">{`${path.map((p) => p.name).join(" › ")} ›\u00a0`}</span>}
            <b>{node.name}</b>
            <span className="cs-count">{formatInteger(node.products)}</span>
          </button>
        );
      })}
    </div>
  );
}

interface CardProps {
  node: CategoryNode;
  index: CategoryIndex;
  canWrite: boolean;
  writeTooltip: string;
  busy: boolean;
  onShowProducts: (categoryId: number) => void;
  onEdit: (edit: CategoryEdit, created?: { parentId: number; name: string }) => Promise<boolean>;
  onApply: (plan: () => Promise<UndoPreview>, image: boolean) => Promise<boolean>;
}

function CategoryCard({ node, index, canWrite, writeTooltip, busy, onShowProducts, onEdit, onApply }: CardProps) {
  const [name, setName] = useState(node.name);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [newParent, setNewParent] = useState("");
  const [childName, setChildName] = useState("");
  const [childActive, setChildActive] = useState(true);
  const [textsOpen, setTextsOpen] = useState(false);
  const shownName = useRef(node.name);
  // The field follows the category's name when it changes (after a rename or a reload).
  useEffect(() => {
    if (shownName.current !== node.name) {
      shownName.current = node.name;
      setName(node.name);
    }
  }, [node.name]);

  const top = isTopLevel(node);
  const path = index.path(node);
  const children = index.childrenOf(node.id);
  const empty = node.products === 0 && children.length === 0;
  const { index: rank, count } = index.rank(node);
  const disabled = !canWrite || busy;
  const move = (parentId: number, position: number) => onEdit({ kind: "move", id: node.id, parentId, position });

  return (
    <div className="card cs-card" title={canWrite ? undefined : writeTooltip} data-testid="category-card">
      <div className="muted">{path.length > 0 ? path.map((p) => p.name).join(" › ") : "Racine"}</div>
      <div className="cs-title">
        <h2>{node.name}</h2>
        {!node.active && <span className="badge off">inactive</span>}
        <span className="muted">#{node.id}</span>
      </div>
      <dl className="cs-facts">
        <dt>Produits</dt>
        <dd>{formatInteger(node.products)} associés directement</dd>
        <dt>Sous-catégories</dt>
        <dd>{children.length}</dd>
      </dl>
      <div className="row2 wrap">
        <button type="button" className="btn sm" onClick={() => onShowProducts(node.id)}>
          Voir les produits dans le catalogue
        </button>
        {!top && (
          <button
            type="button"
            className="btn sm"
            disabled={disabled}
            onClick={() => void onEdit({ kind: "active", ids: [node.id], active: !node.active })}
          >
            {node.active ? "Désactiver" : "Activer"}
          </button>
        )}
        {top ? null : !empty ? (
          <span className="muted">Suppression : catégorie vide seulement</span>
        ) : confirmDelete ? (
          <>
            <button
              type="button"
              className="btn sm pri danger"
              disabled={disabled}
              onClick={() => void onEdit({ kind: "delete", id: node.id })}
            >
              Confirmer la suppression
            </button>
            <button type="button" className="btn sm ghost" onClick={() => setConfirmDelete(false)}>
              Garder
            </button>
          </>
        ) : (
          <button type="button" className="btn sm danger" disabled={disabled} onClick={() => setConfirmDelete(true)}>
            Supprimer…
          </button>
        )}
      </div>
      <div className="row2">
        <label className="field grow">
          <span className="field-label">Nom</span>
          <input value={name} onChange={(event) => setName(event.target.value)} />
        </label>
        <button
          type="button"
          className="btn sm"
          disabled={disabled || name.trim() === "" || name.trim() === node.name}
          onClick={() => void onEdit({ kind: "rename", id: node.id, name })}
        >
          Renommer
        </button>
      </div>
      {!top && (
        <>
          <div className="row2 wrap">
            <span>{count > 1 ? `Ordre : ${rank + 1}ᵉ sur ${count} à ce niveau` : "Seule catégorie à ce niveau"}</span>
            <button
              type="button"
              className="btn sm"
              disabled={disabled || rank <= 0}
              onClick={() => void move(node.parentId, rank - 1)}
            >
              ↑ Monter
            </button>
            <button
              type="button"
              className="btn sm"
              disabled={disabled || rank >= count - 1}
              onClick={() => void move(node.parentId, rank + 1)}
            >
              ↓ Descendre
            </button>
          </div>
          <div className="row2">
            <label className="field grow">
              <span className="field-label">Déplacer vers…</span>
              <select value={newParent} onChange={(event) => setNewParent(event.target.value)}>
                <option value="">Choisir la nouvelle catégorie parente</option>
                {index.parentChoices(node).map(({ node: choice, level }) => (
                  <option key={choice.id} value={String(choice.id)}>
                    {NBSP2.repeat(level)}
                    {choice.name}
                  </option>
                ))}
              </select>
            </label>
            <button
              type="button"
              className="btn sm"
              disabled={disabled || newParent === ""}
              onClick={() => {
                void move(Number(newParent), LAST_PLACE).then((done) => done && setNewParent(""));
              }}
            >
              Déplacer
            </button>
          </div>
        </>
      )}
      <details className="cs-more" open={textsOpen} onToggle={(event) => setTextsOpen(event.currentTarget.open)}>
        <summary>Textes, SEO et image</summary>
        {textsOpen && <CategoryTextsSection categoryId={node.id} canWrite={canWrite} busy={busy} onApply={onApply} />}
      </details>
      <div className="row2">
        <label className="field grow">
          <span className="field-label">Nouvelle sous-catégorie</span>
          <input placeholder="Nom" value={childName} onChange={(event) => setChildName(event.target.value)} />
        </label>
        <label className="check">
          <input type="checkbox" checked={childActive} onChange={(event) => setChildActive(event.target.checked)} />{" "}
          Active
        </label>
        <button
          type="button"
          className="btn sm pri"
          disabled={disabled || childName.trim() === ""}
          onClick={() => {
            const trimmed = childName.trim();
            void onEdit(
              { kind: "create", name: trimmed, parentId: node.id, active: childActive },
              {
                parentId: node.id,
                name: trimmed,
              },
            ).then((done) => done && setChildName(""));
          }}
        >
          Créer
        </button>
      </div>
    </div>
  );
}
