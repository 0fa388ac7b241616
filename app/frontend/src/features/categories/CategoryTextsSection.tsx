/**
 * The texts, SEO fields and image of one category, read from the shop's
 * module each time the section opens and after each save.
 */

import { useCallback, useEffect, useRef, useState } from "react";

import { commands } from "../../api/client";
import type { UndoPreview } from "../../api/types";
import { errorText } from "../../errors";
import { CATEGORY_TEXT_FIELDS, readCategoryTexts, type CategoryTextFields, type CategoryTexts } from "./screenModel";

interface Props {
  categoryId: number;
  canWrite: boolean;
  busy: boolean;
  /** Applies a plan of the screen (texts or image); resolves with whether it went through. */
  onApply: (plan: () => Promise<UndoPreview>, image: boolean) => Promise<boolean>;
}

const IMAGE_TYPES = "image/jpeg,image/png,image/gif,image/webp";

/** The file's content as base64: the part of its data address after the comma. */
function readBase64(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).split(",")[1] ?? "");
    reader.onerror = () => reject(new Error(reader.error?.message || "lecture impossible"));
    reader.readAsDataURL(file);
  });
}

export function CategoryTextsSection({ categoryId, canWrite, busy, onApply }: Props) {
  const [loaded, setLoaded] = useState<CategoryTexts | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [lang, setLang] = useState<string | null>(null);
  const [edited, setEdited] = useState<CategoryTextFields | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const round = useRef(0);

  // `keepEdits`: the texts being typed stay as they are (after an image change).
  const load = useCallback(
    async (keepLang: string | null, keepEdits = false) => {
      const mine = ++round.current;
      setLoadError(null);
      try {
        const texts = readCategoryTexts(await commands.categoryTexts(categoryId));
        if (mine !== round.current) return;
        const first = texts.languages[0] ? String(texts.languages[0].id) : null;
        const shown = keepLang !== null && keepLang in texts.texts ? keepLang : first;
        setLoaded(texts);
        setLang(shown);
        if (!keepEdits) setEdited(shown !== null ? (texts.texts[shown] ?? null) : null);
      } catch (failure) {
        if (mine === round.current) setLoadError(errorText(failure));
      }
    },
    [categoryId],
  );

  useEffect(() => {
    setLoaded(null);
    setEdited(null);
    void load(null);
  }, [load]);

  const original = loaded && lang !== null ? loaded.texts[lang] : undefined;
  const modified = !!original && !!edited && CATEGORY_TEXT_FIELDS.some(({ key }) => edited[key] !== original[key]);
  const disabled = !canWrite || busy;

  async function saveTexts() {
    if (!edited || lang === null) return;
    const texts = { [lang]: { ...edited } };
    // A refused save keeps what was typed: only a saved one is read back.
    if (await onApply(() => commands.categoryTextsPreview(categoryId, texts), false)) await load(lang);
  }

  async function sendImage(data: () => Promise<string | null>) {
    if (await onApply(async () => commands.categoryImagePreview(categoryId, await data()), true))
      await load(lang, true);
  }

  if (loadError) return <div className="alert err">{loadError}</div>;
  if (!loaded) return <div className="muted">Lecture des textes…</div>;

  return (
    <div className="cs-texts" data-testid="category-texts">
      {loaded.languages.length > 1 && (
        <label className="field">
          <span className="field-label">Langue</span>
          <select
            value={lang ?? ""}
            onChange={(event) => {
              setLang(event.target.value);
              setEdited(loaded.texts[event.target.value] ?? null);
            }}
          >
            {loaded.languages.map((l) => (
              <option key={l.id} value={String(l.id)}>
                {l.name}
              </option>
            ))}
          </select>
        </label>
      )}
      {edited &&
        CATEGORY_TEXT_FIELDS.map(({ key, label, limit }) => {
          const length = [...edited[key]].length;
          const over = limit !== null && length > limit;
          const rows = key === "description" ? 5 : key === "metaDescription" ? 2 : 0;
          const onChange = (value: string) => setEdited({ ...edited, [key]: value });
          return (
            <label key={key} className="field">
              <span className="field-label">
                {label}
                {limit !== null && (
                  <span className={over ? "len over" : "len"}>
                    {" · "}
                    {length}/{limit}
                  </span>
                )}
              </span>
              {rows > 0 ? (
                <textarea rows={rows} value={edited[key]} onChange={(event) => onChange(event.target.value)} />
              ) : (
                <input value={edited[key]} onChange={(event) => onChange(event.target.value)} />
              )}
            </label>
          );
        })}
      <div className="row2">
        <button type="button" className="btn sm" disabled={!modified} onClick={() => setEdited(original ?? null)}>
          Rétablir
        </button>
        <button type="button" className="btn sm pri" disabled={!modified || disabled} onClick={() => void saveTexts()}>
          Enregistrer les textes
        </button>
      </div>
      <div className="row2 cs-image">
        <span>Image : {loaded.hasImage ? "présente" : "aucune"} · JPEG, PNG, GIF ou WebP, 8 Mo au plus</span>
        <button type="button" className="btn sm" disabled={disabled} onClick={() => fileInput.current?.click()}>
          {loaded.hasImage ? "Remplacer" : "Ajouter"}
        </button>
        {loaded.hasImage && (
          <button type="button" className="btn sm" disabled={disabled} onClick={() => void sendImage(async () => null)}>
            Retirer
          </button>
        )}
        <input
          ref={fileInput}
          type="file"
          accept={IMAGE_TYPES}
          hidden
          data-testid="category-image-file"
          onChange={(event) => {
            const file = event.target.files?.[0];
            // Reset, so that choosing the same file again still reports a change.
            event.target.value = "";
            if (file) void sendImage(() => readBase64(file));
          }}
        />
      </div>
    </div>
  );
}
