// The field dialog's three forms (active flag, stock, one value) and the
// operation each sends.

import type { FieldOp, FieldPreview, ValueField } from "../../../api/types";

export type FieldKind = "active" | "stock" | "value";

export interface FieldForm {
  active: boolean;
  stockMode: "set" | "adjust";
  /** The quantity as typed. */
  stockValue: string;
  floorZero: boolean;
  field: ValueField;
  /** Empty clears the field. */
  value: string;
  onlyIfEmpty: boolean;
}

export const INITIAL_FIELD_FORM: FieldForm = {
  active: false,
  stockMode: "adjust",
  stockValue: "-1",
  floorZero: true,
  field: "ean13",
  value: "",
  onlyIfEmpty: false,
};

export const FIELD_TITLES: Record<FieldKind, string> = {
  active: "Activer / désactiver",
  stock: "Stock",
  value: "Affecter une valeur à un champ",
};

export const VALUE_FIELDS: ReadonlyArray<{ field: ValueField; label: string; hint: string }> = [
  { field: "reference", label: "Référence", hint: "texte" },
  { field: "ean13", label: "EAN13", hint: "13 chiffres" },
  { field: "weight", label: "Poids", hint: "kg" },
  { field: "wholesalePrice", label: "Prix d'achat HT", hint: "€" },
];

// Only an optional minus: "+3" is not a quantity here.
const WHOLE = /^-?\d+$/;

/** The operation of "field_preview", or null while the stock quantity cannot be read. */
export function fieldOpFromForm(kind: FieldKind, form: FieldForm): FieldOp | null {
  switch (kind) {
    case "active":
      return { kind: "active", active: form.active };
    case "stock": {
      const quantity = form.stockValue.trim();
      if (!WHOLE.test(quantity)) return null;
      const value = Number(quantity);
      if (!Number.isSafeInteger(value)) return null;
      return { kind: "stock", mode: form.stockMode, value, floorZero: form.floorZero };
    }
    case "value":
      return { kind: "value", field: form.field, value: form.value, onlyIfEmpty: form.onlyIfEmpty };
  }
}

/** The apply button's label: the plan's own, "Appliquer" before a preview, "Corriger pour continuer" while blocked. */
export function planApplyLabel(preview: Pick<FieldPreview, "label" | "blockedReason"> | null): string {
  if (preview === null) return "Appliquer";
  if (preview.blockedReason !== null && preview.blockedReason !== undefined) return "Corriger pour continuer";
  return preview.label;
}

/** How a value of the preview reads in its table. */
export function fieldValueText(kind: FieldKind, value: string): string {
  if (kind === "active") return value === "true" ? "Actif" : "Inactif";
  return value === "" ? "—" : value;
}

export function isNegativeNumber(value: string): boolean {
  return /^-\d/.test(value.trim()) && Number(value) < 0;
}
