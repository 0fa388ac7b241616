/**
 * The import's third step, shown inside the apply flow: the counts of what
 * the file would change, its first errors, and the lines filtered by action.
 */

import type { Dispatch } from "react";

import type { Opened } from "../../api/types";
import { formatInteger } from "../../format";
import { WindowedRows } from "../../ui/WindowedRows";
import { displayValue, filterLines, labelOf, type PreviewFilter } from "./wizard";
import type { Preview, WizardAction, WizardState } from "./wizardState";

const ACTION_BADGES: Record<string, [string, string]> = {
  update: ["Mise à jour", "info"],
  create: ["Création", "ok"],
  unchanged: ["Inchangé", "muted"],
  missing: ["Absent", "warn"],
  error: ["Erreur", "err"],
};

export function PreviewStep(props: {
  state: WizardState;
  opened: Opened;
  fields: Array<[string, string]>;
  keyLabel: string;
  dispatch: Dispatch<WizardAction>;
  onCreate: (create: boolean) => void;
  onExportErrors: () => void;
}) {
  const { state, opened, fields, dispatch } = props;
  const { kind, preview, create, filter, error, message } = state;
  const computing = state.busy.computing;
  const counts = preview?.counts ?? null;
  const creatable = counts ? (create ? counts.create : counts.missing) : 0;
  const errorLines = preview ? preview.lines.filter((line) => line.action === "error").slice(0, 2) : [];
  const shown = preview ? filterLines<Preview["lines"][number]>(preview.lines, filter) : [];

  return (
    <div className="import-preview">
      {computing && preview === null && (
        <div className="muted">Rapprochement de {formatInteger(opened.rows)} lignes…</div>
      )}
      {error !== null && (
        <div className="alert err" role="alert">
          {error}
        </div>
      )}
      {counts && (
        <>
          <div className="import-figures">
            <div>
              À mettre à jour <b>{formatInteger(counts.update)}</b>
            </div>
            {kind === "customers" ? (
              <div>
                Absents <b>{formatInteger(counts.missing)}</b>
                {counts.missing > 0 && <span className="muted"> aucun compte créé</span>}
              </div>
            ) : (
              <div>
                À créer <b>{formatInteger(creatable)}</b>
                {!create && counts.missing > 0 && <span className="muted"> si cochée</span>}
              </div>
            )}
            <div>
              Inchangés <b>{formatInteger(counts.unchanged)}</b>
            </div>
            <div className={counts.error > 0 ? "err" : undefined}>
              Erreurs <b>{formatInteger(counts.error)}</b>
            </div>
          </div>
          {errorLines.map((line) => (
            <div key={line.line} className="alert err">
              <b>Ligne {line.line}</b> {line.detail}
            </div>
          ))}
          {counts.missing > 0 && !create && (
            <div className="alert warn">
              {formatInteger(counts.missing)} ligne{counts.missing >= 2 ? "s" : ""} sans correspondance dans la boutique
              {kind === "customers" ? " : aucun compte n'est créé" : ""}
            </div>
          )}
          <div className="chips">
            {(
              [
                ["all", `Toutes · erreurs en tête (${formatInteger(preview?.lines.length ?? 0)})`],
                ["update", `Mises à jour (${formatInteger(counts.update)})`],
                ...(kind === "products" ? [["create", `Créations (${formatInteger(counts.create)})`]] : []),
                ["error", `Erreurs (${formatInteger(counts.error)})`],
              ] as Array<[PreviewFilter, string]>
            ).map(([value, label]) => (
              <button
                key={value}
                type="button"
                className={filter === value ? "chip on" : "chip"}
                onClick={() => dispatch({ type: "filterChosen", filter: value })}
              >
                {label}
              </button>
            ))}
            {kind === "products" && (
              <label>
                <input
                  type="checkbox"
                  checked={create}
                  disabled={computing}
                  onChange={(event) => props.onCreate(event.target.checked)}
                />{" "}
                Créer les absents ({formatInteger(creatable)} : produits désactivés, déclinaisons)
              </label>
            )}
          </div>
          <table className="t">
            <thead>
              <tr>
                <th>Ligne</th>
                <th>{props.keyLabel}</th>
                <th>Nom</th>
                <th>Modifications</th>
                <th>Action</th>
                <th>Détail</th>
              </tr>
            </thead>
            <WindowedRows rows={shown}>
              {(line) => {
                const [badge, look] = ACTION_BADGES[line.action] ?? [line.action, "muted"];
                return (
                  <tr key={line.line} className={line.action === "error" ? "bad" : undefined}>
                    <td>{line.line}</td>
                    <td>{line.key}</td>
                    <td>{line.name}</td>
                    <td>
                      {line.diffs.map((diff, i) => (
                        <div key={i}>
                          {labelOf(fields, diff.field)}{" "}
                          {diff.before !== "" && <s>{displayValue(diff.field, diff.before)}</s>}{" "}
                          <b>{displayValue(diff.field, diff.after)}</b>
                        </div>
                      ))}
                    </td>
                    <td>
                      <span className={`badge b-${look}`}>{badge}</span>
                    </td>
                    <td className={line.action === "error" ? "neg" : undefined}>{line.detail}</td>
                  </tr>
                );
              }}
            </WindowedRows>
          </table>
        </>
      )}
      {message !== null && <div className="alert ok">{message}</div>}
      <div className="import-foot">
        <button
          type="button"
          className="btn"
          disabled={state.busy.exporting || !counts || counts.error + counts.missing === 0}
          onClick={props.onExportErrors}
        >
          Exporter les erreurs (CSV)
        </button>
        <button type="button" className="btn" onClick={() => dispatch({ type: "backToMapping" })}>
          Retour au mapping
        </button>
      </div>
    </div>
  );
}
