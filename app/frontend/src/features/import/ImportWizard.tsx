import { useRef, useState, type DragEvent } from "react";

import { commands } from "../../api/client";
import type {
  CustomerField,
  CustomerImportPreview,
  ImportField,
  ImportPreview,
  MatchKey,
  Opened,
} from "../../api/types";
import { errorText } from "../../errors";
import { formatInteger } from "../../format";
import { ApplyFlow } from "../apply/ApplyFlow";
import { useApplyFlow } from "../apply/hooks";
import {
  COLUMN_STATE_TEXT,
  MAX_FILE_BYTES,
  applyLabel,
  applyProfile,
  canPreview,
  columnStates,
  customerErrorFile,
  displayValue,
  filterLines,
  footerNotes,
  keyField,
  labelOf,
  mappingBadges,
  offeredFields,
  previewFooter,
  wizardTitle,
  type FieldKey,
  type ImportKind,
  type Mapping,
  type PreviewFilter,
  type Step,
} from "./wizard";
import { RadioRow } from "./RadioRow";

interface Props {
  /** Runs after an apply or an undo: the workspace fetches its rows again. */
  onApplied: () => void;
}

type Preview = ImportPreview | CustomerImportPreview;

const IMPORT_KINDS: ReadonlyArray<[ImportKind, string]> = [
  ["products", "Produits"],
  ["customers", "Clients"],
];

const ACTION_BADGES: Record<string, [string, string]> = {
  update: ["Mise à jour", "info"],
  create: ["Création", "ok"],
  unchanged: ["Inchangé", "muted"],
  missing: ["Absent", "warn"],
  error: ["Erreur", "err"],
};

function readBase64(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(new Error(reader.error?.message || "lecture impossible"));
    reader.readAsDataURL(file);
  });
}

/** The import tab: a CSV or XLSX file mapped, previewed and applied. */
export function ImportWizard({ onApplied }: Props) {
  const [kind, setKind] = useState<ImportKind>("products");
  const [opened, setOpened] = useState<Opened | null>(null);
  const [mapping, setMapping] = useState<Mapping>([]);
  const [key, setKey] = useState<MatchKey>("reference");
  const [profileName, setProfileName] = useState("");
  // The profile in force: applied on opening, chosen, or last saved (not the name being typed).
  const [profile, setProfile] = useState<string | null>(null);
  const [step, setStep] = useState<Step>("file");
  const [create, setCreate] = useState(false);
  const [filter, setFilter] = useState<PreviewFilter>("all");
  const [preview, setPreview] = useState<Preview | null>(null);
  const [computing, setComputing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [reading, setReading] = useState(false);
  const [saving, setSaving] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [dragOver, setDragOver] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);
  const flow = useApplyFlow(onApplied);

  const fields = opened ? offeredFields(kind, opened) : [];
  const keyOf = keyField(kind, key);
  const keyLabel = labelOf(fields, keyOf);
  const states = columnStates(mapping, keyOf);

  const reset = () => {
    setOpened(null);
    setMapping([]);
    setPreview(null);
    setStep("file");
    setError(null);
    setMessage(null);
    flow.reset();
  };

  const openFile = async (file: File) => {
    setError(null);
    setMessage(null);
    if (file.size > MAX_FILE_BYTES) {
      setError("fichier de plus de 50 Mo : découpez-le");
      return;
    }
    setReading(true);
    try {
      const data = await readBase64(file);
      const answer = await commands.importOpen(file.name, data);
      setOpened(answer);
      setMapping(kind === "customers" ? answer.customerMapping : answer.mapping);
      setKey(answer.key);
      setProfileName(kind === "customers" ? "" : (answer.profile ?? ""));
      setProfile(kind === "customers" ? null : answer.profile);
      setPreview(null);
      setCreate(false);
      setFilter("all");
      setStep("map");
    } catch (failure) {
      setError(errorText(failure) || "lecture impossible");
    } finally {
      setReading(false);
    }
  };

  const runPreview = async (createOn: boolean) => {
    setComputing(true);
    setError(null);
    try {
      setPreview(
        kind === "customers"
          ? await commands.customerImportPreview(mapping as Array<CustomerField | null>)
          : await commands.importPreview({ mapping: mapping as Array<ImportField | null>, key, create: createOn }),
      );
    } catch (failure) {
      setPreview(null);
      setError(errorText(failure));
    } finally {
      setComputing(false);
    }
  };

  const saveProfile = async () => {
    if (!opened) return;
    setSaving(true);
    try {
      const name = profileName.trim();
      const profiles = await commands.importProfileSave(name, mapping as Array<ImportField | null>, key);
      setOpened({ ...opened, profiles });
      setProfile(name);
      setMessage(`Profil « ${name} » enregistré.`);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  const exportErrors = async () => {
    if (!opened || !preview) return;
    setExporting(true);
    try {
      const path =
        kind === "customers"
          ? await (() => {
              const file = customerErrorFile(opened.name, preview.lines);
              return commands.saveExport(file.name, file.content);
            })()
          : await commands.importErrorsExport({ mapping: mapping as Array<ImportField | null>, key, create });
      setMessage(`Enregistré : ${path}`);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setExporting(false);
    }
  };

  const drop = (event: DragEvent) => {
    event.preventDefault();
    setDragOver(false);
    const file = event.dataTransfer.files[0];
    if (file) void openFile(file);
  };

  const chooserInput = (
    <input
      ref={chooser}
      type="file"
      accept=".csv,.txt,.xlsx"
      hidden
      data-testid="import-file"
      onChange={(event) => {
        const file = event.target.files?.[0];
        event.target.value = "";
        if (file) void openFile(file);
      }}
    />
  );

  const applying = flow.stage.kind !== "edit";
  const stepIndex = applying ? 3 : step === "file" ? 0 : step === "map" ? 1 : 2;
  const stepper = (
    <div className="import-steps">
      {["1 Fichier", "2 Mapping", "3 Aperçu", "4 Exécution"].map((label, i) => (
        <span key={label} className={i === stepIndex ? "badge b-info" : "badge b-mute"}>
          {i < stepIndex ? `✓ ${label}` : label}
        </span>
      ))}
    </div>
  );
  const title = wizardTitle(kind, opened?.name ?? null, profile ?? "");

  if (step === "file" || !opened) {
    return (
      <div className="import-screen">
        <div className="h2">{title}</div>
        {stepper}
        <div
          className={dragOver ? "import-drop over" : "import-drop"}
          onDragOver={(event) => {
            event.preventDefault();
            setDragOver(true);
          }}
          onDragLeave={() => setDragOver(false)}
          onDrop={drop}
        >
          <RadioRow label="Type d'import" value={kind} choices={IMPORT_KINDS} onChange={setKind} />
          <div className="h2">Déposez un fichier CSV ou XLSX</div>
          {kind === "customers" && (
            <div>Clients existants, retrouvés par e-mail : groupes ajoutés, newsletter. Aucun compte n'est créé.</div>
          )}
          <div className="muted">
            Exports fournisseurs, tableurs Excel ou LibreOffice : encodage et séparateur détectés automatiquement.
            Première ligne = en-têtes.
          </div>
          <button type="button" className="btn pri" disabled={reading} onClick={() => chooser.current?.click()}>
            {reading ? "Lecture…" : "Choisir un fichier"}
          </button>
          {chooserInput}
        </div>
        {error !== null && (
          <div className="alert err" role="alert">
            {error}
          </div>
        )}
      </div>
    );
  }

  const [mappedBadge, ignoredBadge] = mappingBadges(mapping);
  const previewable = canPreview(mapping, keyOf);
  const autoProfile = kind === "products" && opened.profile !== null;

  const mappingStep = (
    <div className="import-map">
      <aside className="import-side">
        <div className="h3">Fichier</div>
        <button type="button" className="btn sm" onClick={() => chooser.current?.click()}>
          Changer
        </button>
        {chooserInput}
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
              onChange={(event) => {
                const chosen = opened.profiles.find((saved) => saved.name === event.target.value);
                if (!chosen) {
                  setProfile(null);
                  return;
                }
                const applied = applyProfile(opened.headers, mapping, chosen);
                setMapping(applied.mapping);
                setKey(applied.key);
                setProfileName(chosen.name);
                setProfile(chosen.name);
              }}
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
              onChange={(event) => setProfileName(event.target.value)}
            />
            <button
              type="button"
              className="btn sm"
              disabled={profileName.trim() === "" || saving}
              onClick={() => void saveProfile()}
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
                <input type="radio" name="import-key" checked={key === value} onChange={() => setKey(value)} /> {label}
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
              const state = states[i];
              return (
                <tr key={i} className={state === "duplicate" ? "bad" : state === "ignored" ? "dim" : undefined}>
                  <td>{title}</td>
                  <td className="muted">{(opened.samples[i] ?? []).join(" · ")}</td>
                  <td>
                    <select
                      aria-label={`Champ pour ${title}`}
                      value={mapping[i] ?? ""}
                      onChange={(event) => {
                        const next = [...mapping];
                        next[i] = event.target.value === "" ? null : (event.target.value as FieldKey);
                        setMapping(next);
                      }}
                    >
                      <option value="">Ignorer cette colonne</option>
                      {fields.map(([value, label]) => (
                        <option key={value} value={value}>
                          {value === keyOf ? `${label} (clé)` : label}
                        </option>
                      ))}
                    </select>
                  </td>
                  <td className={state === "duplicate" ? "neg" : undefined}>{COLUMN_STATE_TEXT[state]}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
        {footerNotes(kind, mapping, keyOf, keyLabel).map((note) => (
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
          <button type="button" className="btn" onClick={reset}>
            Annuler
          </button>
          <button
            type="button"
            className="btn pri"
            disabled={!previewable}
            onClick={() => {
              setStep("preview");
              setMessage(null);
              void runPreview(create);
            }}
          >
            Aperçu de l'import
          </button>
        </div>
      </section>
    </div>
  );

  if (step === "map") {
    return (
      <div className="import-screen">
        <div className="h2">{title}</div>
        {stepper}
        {mappingStep}
      </div>
    );
  }

  const counts = preview?.counts ?? null;
  const creatable = counts ? (create ? counts.create : counts.missing) : 0;
  const errorLines = preview ? preview.lines.filter((line) => line.action === "error").slice(0, 2) : [];
  const shown = preview ? filterLines<Preview["lines"][number]>(preview.lines, filter) : [];

  const previewBody = (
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
                onClick={() => setFilter(value)}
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
                  onChange={(event) => {
                    setCreate(event.target.checked);
                    void runPreview(event.target.checked);
                  }}
                />{" "}
                Créer les absents ({formatInteger(creatable)} : produits désactivés, déclinaisons)
              </label>
            )}
          </div>
          <table className="t">
            <thead>
              <tr>
                <th>Ligne</th>
                <th>{keyLabel}</th>
                <th>Nom</th>
                <th>Modifications</th>
                <th>Action</th>
                <th>Détail</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((line) => {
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
              })}
            </tbody>
          </table>
        </>
      )}
      {message !== null && <div className="alert ok">{message}</div>}
      <div className="import-foot">
        <button
          type="button"
          className="btn"
          disabled={exporting || !counts || counts.error + counts.missing === 0}
          onClick={() => void exportErrors()}
        >
          Exporter les erreurs (CSV)
        </button>
        <button type="button" className="btn" onClick={() => setStep("map")}>
          Retour au mapping
        </button>
      </div>
    </div>
  );

  return (
    <div className="import-screen">
      <ApplyFlow
        flow={flow}
        title={title}
        headExtra={stepper}
        size="wide"
        preview={previewBody}
        note={preview ? previewFooter(preview.sent, preview.counts.error) : ""}
        planId={computing ? null : (preview?.planId ?? null)}
        changes={preview?.sent ?? 0}
        applyLabel={applyLabel(preview ? preview.counts.update : null, preview?.counts.create ?? 0, create)}
        onClose={() => (flow.stage.kind === "done" ? reset() : setStep("map"))}
      />
    </div>
  );
}
