// The import wizard's rules: which column is the key, which mapping can be
// previewed, and the texts of the preview and its footer. The back end reads,
// matches and plans the file; the page only maps columns and shows the plan.

import type { CustomerField, ImportField, ImportProfile, MatchKey, Opened } from "../../api/types";
import { formatDecimal, formatInteger } from "../../format";

export type ImportKind = "products" | "customers";
export type FieldKey = ImportField | CustomerField;
export type Mapping = Array<FieldKey | null>;
export type Step = "file" | "map" | "preview";
export type PreviewFilter = "all" | "update" | "create" | "error";

/** Rows a batch of the apply sends to the shop. */
export const BATCH_SIZE = 50;
/** The largest file the page sends (the back end refuses more). */
export const MAX_FILE_BYTES = 50 * 1024 * 1024;

export function keyField(kind: ImportKind, key: MatchKey): FieldKey {
  return kind === "customers" ? "email" : key;
}

/** The fields offered for the kind: [value, label] pairs. */
export function offeredFields(kind: ImportKind, opened: Opened): Array<[string, string]> {
  return kind === "customers" ? opened.customerFields : opened.fields;
}

export function labelOf(fields: Array<[string, string]>, field: string): string {
  return fields.find(([value]) => value === field)?.[1] ?? field;
}

export type ColumnState = "duplicate" | "key" | "mapped" | "ignored";

/** Per column: a later column mapped to an earlier column's field is a duplicate. */
export function columnStates(mapping: Mapping, key: FieldKey): ColumnState[] {
  const seen = new Set<FieldKey>();
  return mapping.map((field) => {
    if (field === null) return "ignored";
    if (seen.has(field)) return "duplicate";
    seen.add(field);
    return field === key ? "key" : "mapped";
  });
}

export const COLUMN_STATE_TEXT: Record<ColumnState, string> = {
  duplicate: "En double",
  key: "Clé",
  mapped: "Mappée",
  ignored: "Ignorée",
};

export function canPreview(mapping: Mapping, key: FieldKey): boolean {
  const states = columnStates(mapping, key);
  return states.includes("key") && !states.includes("duplicate");
}

/** "{n} mappée(s)" and "{n} ignorée(s)". */
export function mappingBadges(mapping: Mapping): [string, string] {
  const mapped = mapping.filter((field) => field !== null).length;
  const ignored = mapping.length - mapped;
  return [`${mapped} mappée${mapped >= 2 ? "s" : ""}`, `${ignored} ignorée${ignored >= 2 ? "s" : ""}`];
}

/** The notes under the column table. */
export function footerNotes(kind: ImportKind, mapping: Mapping, key: FieldKey, keyLabel: string): string[] {
  const has = (...fields: FieldKey[]) => mapping.some((field) => field !== null && fields.includes(field));
  const keyMapped = mapping.includes(key);
  const notes = [
    keyMapped
      ? "Seules les colonnes mappées sont lues ; une cellule vide ne modifie rien."
      : `Choisissez la colonne « ${keyLabel} » (clé de rapprochement).`,
  ];
  if (has("categories", "defaultCategory"))
    notes.push(
      "Catégories : nom, chemin (Femme > Robes) ou numéro, séparés par | ou virgule. La liste remplace les catégories du produit.",
    );
  if (has("images"))
    notes.push(
      "Images : URL http(s) séparées par | ou virgule, ajoutées au produit ; une URL déjà importée est ignorée.",
    );
  if (kind === "products" && keyMapped)
    notes.push(
      "Une ligne sans produit correspondant est cherchée parmi les déclinaisons (stock, prix, EAN, référence).",
    );
  if (has("parentReference", "attributes"))
    notes.push(
      "Déclinaison à créer : référence du produit parent et attributs « Taille: M | Couleur: Rouge » (valeurs existantes).",
    );
  return notes;
}

/** A saved profile over the mapping: its field for each column title it knows, and its key. */
export function applyProfile(
  headers: string[],
  mapping: Mapping,
  profile: ImportProfile,
): { mapping: Mapping; key: MatchKey } {
  return {
    mapping: headers.map((title, i) =>
      Object.prototype.hasOwnProperty.call(profile.columns, title) ? (profile.columns[title] ?? null) : mapping[i],
    ),
    key: profile.key,
  };
}

const NUMBER_FIELDS = new Set<string>(["wholesalePrice", "price", "priceTtc", "weight"]);

/** A diff value as the preview shows it. */
export function displayValue(field: string, text: string): string {
  if (text === "") return "—";
  if (text === "true") return "Oui";
  if (text === "false") return "Non";
  if (NUMBER_FIELDS.has(field) && text.trim() !== "" && !Number.isNaN(Number(text)))
    return formatDecimal(text, 2, field === "weight" ? 3 : 2);
  return text;
}

/** "2 lots · annulable depuis le Journal", after the error count when there are errors. */
export function previewFooter(sent: number, errors: number): string {
  const batches = Math.max(1, Math.ceil(sent / BATCH_SIZE));
  const head =
    errors > 0
      ? `${formatInteger(errors)} ligne${errors >= 2 ? "s" : ""} en erreur ignorée${errors >= 2 ? "s" : ""} · `
      : "";
  return `${head}${batches} lot${sent > BATCH_SIZE ? "s" : ""} · annulable depuis le Journal`;
}

export function applyLabel(update: number | null, create: number, createOn: boolean): string {
  if (update === null) return "Appliquer l'import";
  let label = `Appliquer ${formatInteger(update)} mise${update >= 2 ? "s" : ""} à jour`;
  if (createOn && create > 0) label += ` et ${formatInteger(create)} création${create >= 2 ? "s" : ""}`;
  return label;
}

/** Wizard header: "Import CSV · produits · essai.csv · profil Fournisseur A". */
export function wizardTitle(kind: ImportKind, fileName: string | null, profile: string): string {
  let title = `Import CSV · ${kind === "products" ? "produits" : "clients"}`;
  if (fileName) title += ` · ${fileName}`;
  if (profile) title += ` · profil ${profile}`;
  return title;
}

export interface CustomerErrorLine {
  line: number;
  key: string;
  action: string;
  detail: string;
}

function quoted(cell: string): string {
  return /[;"\n]/.test(cell) ? `"${cell.replace(/"/g, '""')}"` : cell;
}

/** The customer import's error file, built by the page: no final line end. */
export function customerErrorFile(fileName: string, lines: CustomerErrorLine[]): { name: string; content: string } {
  const rows = [["Ligne", "E-mail", "Motif"]];
  for (const line of lines)
    if (line.action === "error" || line.action === "missing") rows.push([String(line.line), line.key, line.detail]);
  const dot = fileName.lastIndexOf(".");
  const base = (dot >= 0 ? fileName.slice(0, dot) : fileName) || "clients";
  return {
    name: `${base.replace(/[^A-Za-z0-9_.-]/g, "_")}-erreurs.csv`,
    content: rows.map((row) => row.map(quoted).join(";")).join("\r\n"),
  };
}

/** The lines a preview filter keeps. */
export function filterLines<L extends { action: string }>(lines: L[], filter: PreviewFilter): L[] {
  return filter === "all" ? lines : lines.filter((line) => line.action === filter);
}
