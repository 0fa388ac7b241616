/**
 * TextsDialog: rewrite the texts and SEO fields of the selected products
 * from templates or by search and replace ("texts_preview").
 */

import { useEffect, useLayoutEffect, useRef, useState } from "react";

import { commands } from "../../api/client";
import type { Language, TextField, TextOp } from "../../api/types";
import { ApplyFlow } from "../apply/ApplyFlow";
import { useApplyFlow, useLivePreview } from "../apply/hooks";
import { formatInteger, plural } from "../../format";
import { Alert, Check, Kpi, Segmented } from "../apply/dialogs/parts";
import { batchesOf50 } from "./tree";
import { WindowedRows } from "../../ui/WindowedRows";

const PREVIEW_DELAY_MS = 400;

export const TEXT_FIELDS: ReadonlyArray<{ field: TextField; label: string }> = [
  { field: "name", label: "Nom" },
  { field: "descriptionShort", label: "Description courte" },
  { field: "metaTitle", label: "Meta title" },
  { field: "metaDescription", label: "Meta description" },
  { field: "linkRewrite", label: "URL simplifiée" },
];
const DEFAULT_TEMPLATES: Record<TextField, string> = {
  metaTitle: "{name} - {manufacturer} | Boutique",
  metaDescription: "{name} {manufacturer} à {price}. Livraison et retours faciles.",
  linkRewrite: "{name}",
  name: "{name}",
  descriptionShort: "",
};
const VARIABLES = ["name", "manufacturer", "category", "price", "reference"];

/** The text operation of the form, or null when nothing can be previewed. */
export function textOpOf(form: {
  mode: "template" | "replace";
  fields: TextField[];
  langs: number[];
  templates: Record<TextField, string>;
  search: string;
  replace: string;
  caseSensitive: boolean;
}): TextOp | null {
  if (form.fields.length === 0 || form.langs.length === 0) return null;
  if (form.mode === "replace" && form.search === "") return null;
  return {
    mode: form.mode,
    fields: form.fields,
    langs: form.langs,
    templates: form.fields.map((field) => [field, form.templates[field]] as [TextField, string]),
    search: form.search,
    replace: form.replace,
    caseSensitive: form.caseSensitive,
  };
}

export interface TextsDialogProps {
  ids: number[];
  onClose: () => void;
  onApplied?: () => void;
}

export function TextsDialog({ ids, onClose, onApplied }: TextsDialogProps) {
  const flow = useApplyFlow(onApplied);
  const [languages, setLanguages] = useState<Language[]>([]);
  const [mode, setMode] = useState<"template" | "replace">("template");
  const [fields, setFields] = useState<TextField[]>(["metaTitle", "metaDescription"]);
  const [langs, setLangs] = useState<number[]>([]);
  const [templates, setTemplates] = useState<Record<TextField, string>>(DEFAULT_TEMPLATES);
  const [target, setTarget] = useState<TextField>("metaTitle");
  const [search, setSearch] = useState("");
  const [replace, setReplace] = useState("");
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [onlyAlerts, setOnlyAlerts] = useState(false);
  const templateFields = useRef(new Map<TextField, HTMLInputElement | HTMLTextAreaElement>());
  // Fields the user has been in: the others have no caret of their own yet.
  const touchedFields = useRef(new Set<TextField>());
  // Where the caret goes once an inserted variable is on screen.
  const caretAfterInsert = useRef<{ field: TextField; at: number } | null>(null);

  useLayoutEffect(() => {
    const pending = caretAfterInsert.current;
    if (!pending) return;
    caretAfterInsert.current = null;
    const element = templateFields.current.get(pending.field);
    element?.focus();
    element?.setSelectionRange(pending.at, pending.at);
  }, [templates]);

  /** Puts the variable in place of the target's selected text, or at its caret, or at its end. */
  function insertVariable(name: string) {
    const text = templates[target];
    const element = templateFields.current.get(target);
    const focusedOnce = element !== undefined && touchedFields.current.has(target);
    const start = focusedOnce ? (element.selectionStart ?? text.length) : text.length;
    const end = focusedOnce ? (element.selectionEnd ?? start) : start;
    const variable = `{${name}}`;
    caretAfterInsert.current = { field: target, at: start + variable.length };
    setTemplates((old) => ({ ...old, [target]: text.slice(0, start) + variable + text.slice(end) }));
  }

  useEffect(() => {
    commands.textsLanguages().then(
      (list) => {
        setLanguages(list);
        setLangs(list.map((l) => l.id));
      },
      () => setLanguages([]),
    );
  }, []);

  const op = textOpOf({ mode, fields, langs, templates, search, replace, caseSensitive });
  const preview = useLivePreview((value: TextOp) => commands.textsPreview(ids, value), op, flow.stage.kind === "edit", {
    delayMs: PREVIEW_DELAY_MS,
  });
  const plan = preview.value;
  const toggleField = (field: TextField) =>
    setFields((old) =>
      old.includes(field)
        ? old.filter((f) => f !== field)
        : TEXT_FIELDS.map((f) => f.field).filter((f) => f === field || old.includes(f)),
    );
  const products = plan ? plan.products : ids.length;

  const form = (
    <>
      <Segmented
        label="Mode"
        value={mode}
        choices={[
          { value: "replace", label: "Rechercher / remplacer" },
          { value: "template", label: "Modèle" },
        ]}
        onChange={setMode}
      />
      <div className="field" role="group" aria-label="Champs ciblés">
        <span className="field-label">Champs ciblés</span>
        {TEXT_FIELDS.map((choice) => (
          <Check
            key={choice.field}
            label={choice.label}
            checked={fields.includes(choice.field)}
            onChange={() => toggleField(choice.field)}
          />
        ))}
      </div>
      <div className="field" role="group" aria-label="Langues">
        <span className="field-label">Langues</span>
        {languages.map((language) => (
          <button
            key={language.id}
            type="button"
            className={langs.includes(language.id) ? "chip on" : "chip"}
            aria-pressed={langs.includes(language.id)}
            onClick={() =>
              setLangs((old) =>
                old.includes(language.id) ? old.filter((x) => x !== language.id) : [...old, language.id],
              )
            }
          >
            {language.iso.toUpperCase()}
          </button>
        ))}
      </div>
      {mode === "template" ? (
        <>
          {fields.map((field) => {
            const label = `Modèle · ${TEXT_FIELDS.find((f) => f.field === field)?.label.toLowerCase()}`;
            const common = {
              value: templates[field],
              ref: (element: HTMLInputElement | HTMLTextAreaElement | null) => {
                if (element) templateFields.current.set(field, element);
                else templateFields.current.delete(field);
              },
              onFocus: () => {
                touchedFields.current.add(field);
                setTarget(field);
              },
              onChange: (e: { target: { value: string } }) =>
                setTemplates((old) => ({ ...old, [field]: e.target.value })),
            };
            return (
              <label key={field} className="field">
                <span className="field-label">{label}</span>
                {field === "metaDescription" || field === "descriptionShort" ? (
                  <textarea rows={3} {...common} />
                ) : (
                  <input type="text" {...common} />
                )}
              </label>
            );
          })}
          <div className="field" role="group" aria-label="Insérer une variable">
            <span className="field-label">Insérer une variable</span>
            {VARIABLES.map((name) => (
              <button
                key={name}
                type="button"
                className="chip"
                // The field keeps its selection while the chip is pressed.
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => insertVariable(name)}
              >
                {`{${name}}`}
              </button>
            ))}
          </div>
        </>
      ) : (
        <>
          <label className="field">
            <span className="field-label">Rechercher</span>
            <input type="text" value={search} onChange={(e) => setSearch(e.target.value)} />
          </label>
          <label className="field">
            <span className="field-label">Remplacer par</span>
            <input
              type="text"
              placeholder="(vide = supprimer)"
              value={replace}
              onChange={(e) => setReplace(e.target.value)}
            />
          </label>
          <Check label="Respecter la casse" checked={caseSensitive} onChange={setCaseSensitive} />
        </>
      )}
      <div className="note small" data-testid="texts-note">
        <b>Chemin complet</b> · Product::update · {batchesOf50(products)} lots de 50 · annulable depuis le Journal
      </div>
    </>
  );

  const withAlert = plan
    ? plan.lines.filter((l) => l.alerts.length > 0 || l.diffs.some((d) => d.limit !== null && d.length > d.limit))
    : [];
  const lines = plan ? (onlyAlerts ? withAlert : plan.lines) : [];
  const previewView = (
    <>
      {preview.error !== null && <Alert look="err">{preview.error}</Alert>}
      {plan && (
        <>
          <div className="kpis" data-testid="kpis">
            <Kpi label="Textes modifiés" value={plan.texts} />
            <Kpi label="Meta title > 70 car." value={plan.tooLongTitle} look={plan.tooLongTitle > 0 ? "warn" : null} />
            <Kpi
              label="Meta description > 160 car."
              value={plan.tooLongDescription}
              look={plan.tooLongDescription > 0 ? "warn" : null}
            />
            <Kpi label="Variable vide" value={plan.emptyVariable} />
          </div>
          <Segmented
            label="Aperçu des différences"
            value={onlyAlerts ? "alerts" : "all"}
            choices={[
              { value: "all", label: "Tous" },
              { value: "alerts", label: `Avec alerte (${withAlert.length})` },
            ]}
            onChange={(value) => setOnlyAlerts(value === "alerts")}
          />
          {lines.length === 0 && <div className="muted">Aucun texte modifié.</div>}
          <div className="diff-scroll">
            <WindowedRows as="div" rows={lines}>
              {(line, at) => (
                <div key={`${line.id}-${line.lang}-${at}`} className="card diff-card">
                  <div>
                    <span className="mono">{line.reference}</span> {line.name}{" "}
                    <span className="badge">{line.lang}</span>
                    {line.alerts.map((alert) => (
                      <span key={alert} className="badge b-warn">
                        {alert}
                      </span>
                    ))}
                  </div>
                  {line.diffs.map((diff) => (
                    <div key={diff.field} className="diff">
                      <span className="field-label">{TEXT_FIELDS.find((f) => f.field === diff.field)?.label}</span>
                      {diff.before !== "" && <s>{diff.before}</s>} <span>{diff.after}</span>
                      {diff.limit !== null && (
                        <span className={diff.length > diff.limit ? "badge b-err" : "hint"}>
                          {diff.length} / {diff.limit}
                        </span>
                      )}
                    </div>
                  ))}
                </div>
              )}
            </WindowedRows>
          </div>
        </>
      )}
    </>
  );

  const texts = plan?.texts ?? 0;
  return (
    <ApplyFlow
      flow={flow}
      title="Textes et SEO"
      subtitle={`${formatInteger(ids.length)} produit${plural(ids.length)} · ${langs.length} langue${plural(langs.length)}`}
      form={form}
      preview={op === null ? <div className="muted" /> : previewView}
      note="Meta title : 70 car. max · meta description : 160 car. max · annulable depuis le Journal"
      planId={plan && preview.current && !preview.loading ? plan.planId : null}
      changes={texts}
      typedConfirmation={false}
      applyLabel={`Appliquer à ${texts} texte${plural(texts)}`}
      onClose={onClose}
    />
  );
}
