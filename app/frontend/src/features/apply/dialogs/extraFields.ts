// The fields of the extra-field dialog: the product fields the local cache
// does not hold, read and written on the shop.

import type { ProductFields } from "../../../api/types";

export type ExtraKind = "text" | "number" | "bool" | "choice" | "date" | "tax";

export interface ExtraField {
  key: string;
  label: string;
  kind: ExtraKind;
  hint?: string;
  options?: ReadonlyArray<{ value: string; label: string }>;
}

export interface ExtraGroup {
  label: string;
  fields: readonly ExtraField[];
}

export const EXTRA_GROUPS: readonly ExtraGroup[] = [
  {
    label: "Identifiants",
    fields: [
      { key: "upc", label: "UPC", kind: "text", hint: "12 chiffres" },
      { key: "isbn", label: "ISBN", kind: "text", hint: "32 car." },
      { key: "mpn", label: "MPN", kind: "text", hint: "40 car." },
      { key: "supplierReference", label: "Référence fournisseur", kind: "text", hint: "64 car." },
    ],
  },
  {
    label: "Logistique",
    fields: [
      { key: "location", label: "Emplacement", kind: "text", hint: "ex. A-12" },
      { key: "width", label: "Largeur", kind: "number", hint: "cm" },
      { key: "height", label: "Hauteur", kind: "number", hint: "cm" },
      { key: "depth", label: "Profondeur", kind: "number", hint: "cm" },
      { key: "minimalQuantity", label: "Quantité minimale", kind: "number", hint: "≥ 1" },
      { key: "lowStockThreshold", label: "Seuil de stock bas", kind: "number", hint: "unités" },
      { key: "lowStockAlert", label: "Alerte de stock bas par e-mail", kind: "bool" },
      {
        key: "outOfStock",
        label: "Hors stock",
        kind: "choice",
        options: [
          { value: "2", label: "Selon la configuration" },
          { value: "0", label: "Refuser les commandes" },
          { value: "1", label: "Accepter les commandes" },
        ],
      },
    ],
  },
  {
    label: "Vente",
    fields: [
      {
        key: "visibility",
        label: "Visibilité",
        kind: "choice",
        options: [
          { value: "both", label: "Partout" },
          { value: "catalog", label: "Catalogue uniquement" },
          { value: "search", label: "Recherche uniquement" },
          { value: "none", label: "Nulle part" },
        ],
      },
      { key: "availableForOrder", label: "Disponible à la commande", kind: "bool" },
      { key: "showPrice", label: "Afficher le prix", kind: "bool" },
      { key: "onlineOnly", label: "En ligne uniquement", kind: "bool" },
      {
        key: "condition",
        label: "État",
        kind: "choice",
        options: [
          { value: "new", label: "Neuf" },
          { value: "used", label: "Occasion" },
          { value: "refurbished", label: "Reconditionné" },
        ],
      },
      { key: "onSale", label: "Afficher « En solde »", kind: "bool" },
      { key: "availableDate", label: "Date de disponibilité", kind: "date" },
    ],
  },
  {
    label: "Prix",
    fields: [
      { key: "taxRulesGroup", label: "Règle de taxe", kind: "tax" },
      { key: "ecotax", label: "Écotaxe", kind: "number", hint: "€ TTC" },
    ],
  },
];

const BY_KEY = new Map(EXTRA_GROUPS.flatMap((group) => group.fields.map((field) => [field.key, field] as const)));

export const FIRST_EXTRA_FIELD = "visibility";

export function extraField(key: string): ExtraField {
  const field = BY_KEY.get(key);
  if (!field) throw new Error(`champ inconnu : ${key}`);
  return field;
}

/** The value a newly chosen field starts from. */
export function initialExtraValue(field: ExtraField, info: ProductFields | null): string {
  switch (field.kind) {
    case "bool":
      return "true";
    case "choice":
      return field.options?.[0]?.value ?? "";
    case "tax": {
      const first = info?.taxRulesGroups[0];
      return first ? String(first.id) : "";
    }
    default:
      return "";
  }
}

/** Only text and date fields offer "Uniquement si le champ est vide". */
export function offersOnlyIfEmpty(field: ExtraField): boolean {
  return field.kind === "text" || field.kind === "date";
}

/** How a value of the preview reads in its table. */
export function extraValueText(field: ExtraField, value: string, info: ProductFields | null): string {
  switch (field.kind) {
    case "bool":
      return value === "true" ? "Oui" : "Non";
    case "choice":
      return field.options?.find((option) => option.value === value)?.label ?? value;
    case "tax": {
      if (value === "0") return "Aucune taxe";
      const group = info?.taxRulesGroups.find((candidate) => String(candidate.id) === value);
      return group ? group.name : `#${value}`;
    }
    default:
      return value === "" ? "—" : value;
  }
}

export function extraUnchangedLabel(onlyIfEmpty: boolean): string {
  return onlyIfEmpty ? "Déjà à cette valeur ou renseignés" : "Déjà à cette valeur";
}
