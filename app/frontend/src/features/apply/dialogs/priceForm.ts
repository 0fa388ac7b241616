// The price dialog's form, the operation it sends and the texts of its preview.

import type { PriceAlert, PriceOp, Preview, Rounding } from "../../../api/types";
import { formatInteger } from "../../../format";
import { decimalComma, type Look } from "../texts";

export interface PriceForm {
  change: PriceOp["change"];
  /** As typed: "." or "," as separator, an optional minus sign. */
  value: string;
  base: PriceOp["base"];
  rounding: Rounding;
  /** The minimum markup rate as typed, or null when the floor is off. */
  marginFloor: string | null;
}

export const INITIAL_PRICE_FORM: PriceForm = {
  change: "percent",
  value: "10",
  base: "ht",
  rounding: "x90",
  marginFloor: "25",
};

/** Checking "Plancher de marge" starts from this rate. */
export const DEFAULT_MARGIN_FLOOR = "25";

const SIGNED_DECIMAL = /^-?\d+(?:[.,]\d+)?$/;
const UNSIGNED_DECIMAL = /^\d+(?:[.,]\d+)?$/;

/**
 * The operation of "price_preview" for the form, or null while a number of
 * the form cannot be read (then no preview is asked).
 */
export function priceOpFromForm(form: PriceForm): PriceOp | null {
  const value = form.value.trim();
  if (!SIGNED_DECIMAL.test(value)) return null;
  let marginFloor: string | null = null;
  if (form.marginFloor !== null) {
    const floor = form.marginFloor.trim();
    if (!UNSIGNED_DECIMAL.test(floor)) return null;
    marginFloor = floor.replace(",", ".");
  }
  return {
    change: form.change,
    value: value.replace(",", "."),
    base: form.base,
    rounding: form.rounding,
    marginFloor,
  };
}

/** The products the apply would write: blocked lines are never sent. */
export function priceWriteCount(preview: Preview): number {
  return Math.max(0, preview.changed - preview.blocked);
}

export function priceAlertTotal(preview: Preview): number {
  return preview.blocked + preview.belowCost + preview.bigChange + preview.raisedToFloor;
}

export interface AlertText {
  text: string;
  look: Look;
}

export function priceAlertTexts(preview: Preview): AlertText[] {
  const alerts: AlertText[] = [];
  if (preview.blocked > 0)
    alerts.push({
      text: `${formatInteger(preview.blocked)} prix nuls ou négatifs : ces lignes ne seront pas envoyées.`,
      look: "err",
    });
  if (preview.belowCost > 0)
    alerts.push({ text: `${formatInteger(preview.belowCost)} prix sous le prix d'achat.`, look: "err" });
  if (preview.raisedToFloor > 0)
    alerts.push({ text: `${formatInteger(preview.raisedToFloor)} prix relevés au plancher de marge.`, look: "warn" });
  if (preview.bigChange > 0)
    alerts.push({ text: `${formatInteger(preview.bigChange)} écarts de plus de 50 %.`, look: "warn" });
  return alerts;
}

export const PRICE_ALERT_BADGES: Record<PriceAlert, AlertText> = {
  not_positive: { text: "Prix ≤ 0 (non envoyé)", look: "err" },
  below_cost: { text: "Sous prix d'achat", look: "err" },
  big_change: { text: "Écart > 50 %", look: "warn" },
  raised_to_floor: { text: "Relevé au plancher", look: "warn" },
};

/** "+12,5 %" for a rise, "-3 %" for a fall. */
export function averageChangeText(avgChange: string): string {
  const sign = Number(avgChange) > 0 && !avgChange.startsWith("+") ? "+" : "";
  return `${sign}${decimalComma(avgChange)} %`;
}

export function marginText(margin: string | null): string {
  return margin === null || margin === "" ? "—" : `${decimalComma(margin)} %`;
}

/** "{lines} premières lignes affichées sur {changed}." when the preview holds fewer lines than changes. */
export function truncatedNote(preview: Preview): string | null {
  return preview.lines.length < preview.changed
    ? `${formatInteger(preview.lines.length)} premières lignes affichées sur ${formatInteger(preview.changed)}.`
    : null;
}
