// The accounting panel's rules: the period presets, the chart of accounts'
// fields, the layouts, and the French texts of its figures.

import { plural } from "../../format";
import { dayText, type PeriodPreset } from "./rules";

// Date normalises a month of -1 or a day of 0 into the previous year or month.
const ymd = (year: number, month: number, day: number): string => dayText(new Date(year, month, day));

/** The four presets on `today` (local calendar), the first being the initial period. */
export function accountingPresets(today: Date): PeriodPreset[] {
  const y = today.getFullYear();
  const m = today.getMonth();
  const quarter = m - (m % 3);
  const now = ymd(y, m, today.getDate());
  return [
    { label: "Mois dernier", from: ymd(y, m - 1, 1), to: ymd(y, m, 0) },
    { label: "Ce mois", from: ymd(y, m, 1), to: now },
    { label: "Trimestre dernier", from: ymd(y, quarter - 3, 1), to: ymd(y, quarter, 0) },
    { label: "Ce trimestre", from: ymd(y, quarter, 1), to: now },
  ];
}

/** The text fields of the chart of accounts, with their labels. */
export type AccountKey =
  | "salesJournal"
  | "paymentsJournal"
  | "customerAccount"
  | "salesAccount"
  | "euAccount"
  | "exportAccount"
  | "shippingAccount"
  | "wrappingAccount"
  | "discountAccount"
  | "vatAccount"
  | "paymentAccount"
  | "roundingLoss"
  | "roundingGain"
  | "siren";

export const ACCOUNT_FIELDS: ReadonlyArray<{ key: AccountKey; label: string }> = [
  { key: "salesJournal", label: "Journal des ventes" },
  { key: "paymentsJournal", label: "Journal des encaissements" },
  { key: "customerAccount", label: "Clients (collectif)" },
  { key: "salesAccount", label: "Ventes (autres taux)" },
  { key: "euAccount", label: "Ventes UE à 0 %" },
  { key: "exportAccount", label: "Ventes export à 0 %" },
  { key: "shippingAccount", label: "Port facturé" },
  { key: "wrappingAccount", label: "Emballage cadeau" },
  { key: "discountAccount", label: "Remises accordées" },
  { key: "vatAccount", label: "TVA collectée (autres taux)" },
  { key: "paymentAccount", label: "Encaissements (autres moyens)" },
  { key: "roundingLoss", label: "Écart d'arrondi (charge)" },
  { key: "roundingGain", label: "Écart d'arrondi (produit)" },
  { key: "siren", label: "SIREN (nom du FEC)" },
];

export type LayoutKey = "fec" | "csv" | "sage" | "ebp" | "pennylane";

export const LAYOUTS: ReadonlyArray<{ key: LayoutKey; label: string; description: string }> = [
  {
    key: "fec",
    label: "FEC",
    description: "Fichier des écritures comptables (administration fiscale, tous logiciels)",
  },
  { key: "csv", label: "CSV générique", description: "Point-virgule, décimale virgule" },
  { key: "sage", label: "Sage", description: "Import paramétrable Sage 100 (dates JJMMAA)" },
  { key: "ebp", label: "EBP", description: "Import d'écritures EBP" },
  { key: "pennylane", label: "Pennylane", description: "Fichier d'import Pennylane" },
];

/** "1 écart d'arrondi (≤ 0,05 €) soldé sur les comptes d'arrondi.", plural from 2. */
export function roundedText(count: number): string {
  const s = plural(count);
  return `${count} écart${s} d'arrondi (≤ 0,05 €) soldé${s} sur les comptes d'arrondi.`;
}

/** A rate key as the breakdown shows it: "5.5" → "5,5 %". */
export function rateLabel(rate: string): string {
  return `${rate.replace(".", ",")} %`;
}

/** "2025-01-05" → "05/01/2025". */
export function dayMonthYear(date: string): string {
  return `${date.slice(8, 10)}/${date.slice(5, 7)}/${date.slice(0, 4)}`;
}
