/**
 * The groups tab: the shop's customer groups with their member counts from
 * the sales copy; a group is created, changed or deleted by a plan applied at
 * once, with an undo for creations and changes.
 *
 * Props: `customers` (the cached rows the counts come from), `onChanged`
 * (after an edit or an undo: the screen reloads and syncs).
 */

import { useCallback, useEffect, useState } from "react";

import { commands } from "../../api/client";
import type { CustomerRow, GroupEdit, GroupRow } from "../../api/types";
import { formatInteger } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import {
  NAME_MAX,
  NEW_GROUP,
  deleteText,
  editOf,
  editOutcome,
  formOf,
  memberCounts,
  reductionText,
  type EditMessage,
  type GroupForm,
} from "./groups";

interface Props {
  customers: CustomerRow[];
  onChanged: () => void;
}

export function GroupsTab({ customers, onChanged }: Props) {
  const [groups, setGroups] = useState<GroupRow[] | null>(null);
  const [form, setForm] = useState<GroupForm | null>(null);
  const [removing, setRemoving] = useState<GroupRow | null>(null);
  const [replacement, setReplacement] = useState<number | null>(null);
  const [message, setMessage] = useState<EditMessage | null>(null);

  const load = useAsyncAction(async () => setGroups(await commands.groupsList()));
  const { run: reload } = load;
  useEffect(() => {
    void reload();
  }, [reload]);

  const edit = useAsyncAction(async (change: GroupEdit, name: string) => {
    setMessage(null);
    const plan = await commands.groupEditPreview(change);
    if (plan.lines === 0) {
      setMessage({ look: "ok", text: "Aucun changement.", undoActionId: null });
    } else {
      const result = await commands.bulkApply(plan.planId);
      setMessage(editOutcome(result, change, name));
    }
    setForm(null);
    setRemoving(null);
    void reload();
    onChanged();
  });
  const undo = useAsyncAction(async (actionId: number) => {
    const plan = await commands.undoPreview(actionId);
    await commands.bulkApply(plan.planId);
    setMessage({ look: "ok", text: "Annulé.", undoActionId: null });
    void reload();
    onChanged();
  });

  const openForm = useCallback((next: GroupForm) => {
    setRemoving(null);
    setForm(next);
  }, []);
  const openDelete = useCallback((group: GroupRow) => {
    setForm(null);
    setReplacement(null);
    setRemoving(group);
  }, []);

  const error = load.error ?? edit.error ?? undo.error;
  const current = form?.id !== null && form ? groups?.find((group) => group.id === form.id) : undefined;

  return (
    <div className="groups-tab">
      <div className="customers-bar">
        <button type="button" className="btn sm pri" onClick={() => openForm({ ...NEW_GROUP })}>
          + Nouveau groupe
        </button>
        <span className="grow" />
        <button type="button" className="btn sm" disabled={load.running} onClick={() => void reload()}>
          Actualiser
        </button>
      </div>
      {error && (
        <div className="alert err" role="alert" data-testid="groups-error">
          {error}
        </div>
      )}
      {message && (
        <div className={`alert ${message.look}`} role="status" data-testid="groups-message">
          {message.text}
          {message.undoActionId !== null && (
            <button
              type="button"
              className="btn sm"
              disabled={undo.running}
              onClick={() => void undo.run(message.undoActionId!)}
            >
              Annuler
            </button>
          )}
        </div>
      )}
      {form && (
        <section className="card group-form" aria-label="Groupe">
          <div className="card-head">{form.id === null ? "Nouveau groupe" : `Modifier « ${current?.name ?? ""} »`}</div>
          <label className="field">
            <span className="field-label">Nom</span>
            <input
              className="input-sm"
              maxLength={NAME_MAX}
              value={form.name}
              onChange={(event) => setForm({ ...form, name: event.target.value })}
            />
          </label>
          <label className="field">
            <span className="field-label">Réduction (%)</span>
            <input
              className="input-sm"
              inputMode="decimal"
              value={form.reduction}
              onChange={(event) => setForm({ ...form, reduction: event.target.value })}
            />
          </label>
          <label className="field">
            <span className="field-label">Prix affichés</span>
            <select
              className="input-sm"
              value={form.taxIncluded ? "ttc" : "ht"}
              onChange={(event) => setForm({ ...form, taxIncluded: event.target.value === "ttc" })}
            >
              <option value="ttc">TTC</option>
              <option value="ht">HT (professionnels)</option>
            </select>
          </label>
          <label className="check">
            <input
              type="checkbox"
              checked={form.showPrices}
              onChange={(event) => setForm({ ...form, showPrices: event.target.checked })}
            />
            Prix visibles
          </label>
          {form.id === null && (
            <div className="hint">
              Le groupe reçoit les mêmes accès que le groupe Client (catégories, moyens de paiement, transporteurs).
            </div>
          )}
          <div className="settings-actions">
            <button
              type="button"
              className="btn pri"
              disabled={edit.running || form.name.trim() === ""}
              onClick={() => void edit.run(editOf(form), form.name)}
            >
              {form.id === null ? "Créer" : "Enregistrer"}
            </button>
            <button type="button" className="btn" onClick={() => setForm(null)}>
              Annuler
            </button>
          </div>
        </section>
      )}
      {removing && (
        <section className="card group-form" aria-label="Suppression du groupe">
          <div className="card-head">Supprimer « {removing.name} »</div>
          <p>
            {deleteText(memberCounts(customers, removing.id).defaults)}
            <b>Irréversible.</b>
          </p>
          <label className="field">
            <span className="field-label">Groupe de remplacement</span>
            <select
              className="input-sm"
              value={replacement ?? ""}
              onChange={(event) => setReplacement(event.target.value === "" ? null : Number(event.target.value))}
            >
              <option value="">Choisir…</option>
              {(groups ?? [])
                .filter((group) => group.id !== removing.id)
                .map((group) => (
                  <option key={group.id} value={group.id}>
                    {group.name}
                  </option>
                ))}
            </select>
          </label>
          <div className="settings-actions">
            <button
              type="button"
              className="btn danger"
              disabled={edit.running || replacement === null}
              onClick={() =>
                replacement !== null && void edit.run({ kind: "delete", id: removing.id, replacement }, removing.name)
              }
            >
              Supprimer le groupe
            </button>
            <button type="button" className="btn" onClick={() => setRemoving(null)}>
              Annuler
            </button>
          </div>
        </section>
      )}
      <div className="table-scroll">
        <table className="t" data-testid="groups-table">
          <thead>
            <tr>
              <th>Groupe</th>
              <th className="num">Membres</th>
              <th className="num">Par défaut</th>
              <th className="num">Réduction</th>
              <th>Prix affichés</th>
              <th>Prix visibles</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {(groups ?? []).map((group) => {
              const counts = memberCounts(customers, group.id);
              return (
                <tr key={group.id} data-group={group.id}>
                  <td>
                    <b>{group.name}</b> {group.system && <span className="badge b-mute">système</span>}
                  </td>
                  <td className="num">{formatInteger(counts.members)}</td>
                  <td className="num">{formatInteger(counts.defaults)}</td>
                  <td className="num">{reductionText(group.reduction)}</td>
                  <td>{group.taxIncluded ? "TTC" : "HT"}</td>
                  <td>{group.showPrices ? "Oui" : <b>Non</b>}</td>
                  <td className="row-actions">
                    <button type="button" className="btn sm" onClick={() => openForm(formOf(group))}>
                      Modifier
                    </button>
                    {!group.system && (
                      <button type="button" className="btn sm" onClick={() => openDelete(group)}>
                        Supprimer
                      </button>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <div className="muted small">
        Membres comptés sur les clients en cache (dernière synchro). Pour ranger des clients dans un groupe : onglet
        Clients, filtre, sélection, « Groupes… ».
      </div>
    </div>
  );
}
