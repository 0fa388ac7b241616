/**
 * The import's second step: the file's facts, the saved mapping profiles, the
 * matching key, and a PrestaShop field chosen for each column of the file.
 */

import type { Dispatch } from "react";

import type { Opened } from "../../api/types";
import { formatInteger } from "../../format";
import { FileChooser } from "./FileChooser";
import { COLUMN_STATE_TEXT, canPreview, columnStates, footerNotes, mappingBadges, type FieldKey } from "./wizard";
import type { WizardAction, WizardState } from "./wizardState";

export function MappingStep(props: {
  state: WizardState;
  opened: Opened;
  fields: Array<[string, string]>;
  keyOf: FieldKey;
  keyLabel: string;
  dispatch: Dispatch<WizardAction>;
  onFile: (file: File) => void;
  onSaveProfile: () => void;
  onPreview: () => void;
  onCancel: () => void;
}) {
  const { state, opened, fields, keyOf, dispatch } = props;
  const { kind, mapping, key, profile, profileName, message, error } = state;
  const states = columnStates(mapping, keyOf);
  const [mappedBadge, ignoredBadge] = mappingBadges(mapping);
  const previewable = canPreview(mapping, keyOf);
  const autoProfile = kind === "products" && opened.profile !== null;

  return (
    <div className="import-map">
      <aside className="import-side">
        <div className="h3">Fichier</div>
        <FileChooser className="btn sm" label="Changer" onFile={props.onFile} />
        <div>{opened.name}</div>
        <div>
          Lignes <b>{formatInteger(opened.rows)}</b>
        </div>
        <div>
          Encodage détecté <b>{opened.encoding}</b>
        </div>
        {opened.separator !== "" && (
          <div>
            Séparateur <b>{opened.separator}</b>
          </div>
        )}
        <div>
          En-tête <b>ligne 1</b>
        </div>
        {kind === "products" && (
          <>
            <div className="h3">Profil de mapping</div>
            <select
              aria-label="Profil de mapping"
              value={opened.profiles.some((saved) => saved.name === profile) ? (profile ?? "") : ""}
              onChange={(event) => dispatch({ type: "profileChosen", name: event.target.value })}
            >
              <option value="">— Aucun —</option>
              {opened.profiles.map((profile) => (
                <option key={profile.name} value={profile.name}>
                  {profile.name}
                </option>
              ))}
            </select>
            {autoProfile && (
              <div className="muted small">
                Appliqué automatiquement : {mapping.filter((field) => field !== null).length} colonnes reconnues sur{" "}
                {mapping.length}.
              </div>
            )}
            <input
              type="text"
              placeholder="Nom du profil"
              value={profileName}
              onChange={(event) => dispatch({ type: "profileNamed", name: event.target.value })}
            />
            <button
              type="button"
              className="btn sm"
              disabled={profileName.trim() === "" || state.busy.saving}
              onClick={props.onSaveProfile}
            >
              Enregistrer le profil
            </button>
          </>
        )}
        <div className="h3">Clé de rapprochement</div>
        {kind === "products" ? (
          <>
            {(
              [
                ["reference", "Référence produit"],
                ["ean13", "EAN13"],
              ] as const
            ).map(([value, label]) => (
              <label key={value}>
                <input
                  type="radio"
                  name="import-key"
                  checked={key === value}
                  onChange={() => dispatch({ type: "keyChosen", key: value })}
                />{" "}
                {label}
              </label>
            ))}
            <div className="muted small">
              Rapprochement sur le cache local ; une ligne sans correspondance est « absente ».
            </div>
          </>
        ) : (
          <>
            <div>E-mail du client</div>
            <div className="muted small">
              Un e-mail inconnu de la boutique est « absent » : aucun compte n'est créé.
            </div>
          </>
        )}
      </aside>
      <section className="import-columns">
        <div className="h3">
          Colonnes du fichier → champs PrestaShop <span className="badge b-info">{mappedBadge}</span>{" "}
          <span className="badge b-mute">{ignoredBadge}</span>
        </div>
        <table className="t">
          <thead>
            <tr>
              <th>Colonne du fichier</th>
              <th>Exemples</th>
              <th>Champ PrestaShop</th>
              <th>État</th>
            </tr>
          </thead>
          <tbody>
            {opened.headers.map((header, i) => {
              const title = header === "" ? "(sans titre)" : header;
              const column = states[i];
              return (
                <tr key={i} className={column === "duplicate" ? "bad" : column === "ignored" ? "dim" : undefined}>
                  <td>{title}</td>
                  <td className="muted">{(opened.samples[i] ?? []).join(" · ")}</td>
                  <td>
                    <select
                      aria-label={`Champ pour ${title}`}
                      value={mapping[i] ?? ""}
                      onChange={(event) =>
                        dispatch({
                          type: "columnMapped",
                          column: i,
                          field: event.target.value === "" ? null : (event.target.value as FieldKey),
                        })
                      }
                    >
                      <option value="">Ignorer cette colonne</option>
                      {fields.map(([value, label]) => (
                        <option key={value} value={value}>
                          {value === keyOf ? `${label} (clé)` : label}
                        </option>
                      ))}
                    </select>
                  </td>
                  <td className={column === "duplicate" ? "neg" : undefined}>{COLUMN_STATE_TEXT[column]}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
        {footerNotes(kind, mapping, keyOf, props.keyLabel).map((note) => (
          <div key={note} className="muted small">
            {note}
          </div>
        ))}
        {message !== null && <div className="alert ok">{message}</div>}
        {error !== null && (
          <div className="alert err" role="alert">
            {error}
          </div>
        )}
        <div className="import-foot">
          <button type="button" className="btn" onClick={props.onCancel}>
            Annuler
          </button>
          <button type="button" className="btn pri" disabled={!previewable} onClick={props.onPreview}>
            Aperçu de l'import
          </button>
        </div>
      </section>
    </div>
  );
}
