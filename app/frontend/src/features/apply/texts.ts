// Texts and thresholds shared by every bulk dialog: counts, typed
// confirmation, progress and result.

import type { BulkProgress, RunReport } from "../../api/types";
import { formatInteger, plural } from "../../format";

/** Above this many changed products the user must type the count before applying. */
export const CONFIRM_ABOVE = 1000;

/** "{n} produit{s} sélectionné{s}", the count with French digit grouping. */
export function selectedSubtitle(count: number): string {
  const s = plural(count);
  return `${formatInteger(count)} produit${s} sélectionné${s}`;
}

/** "Appliquer à {n} produit{s}". */
export function applyToLabel(count: number): string {
  return `Appliquer à ${formatInteger(count)} produit${plural(count)}`;
}

export function needsTypedConfirmation(changed: number): boolean {
  return changed > CONFIRM_ABOVE;
}

/**
 * True when the plan may be applied as far as the typed confirmation goes:
 * always at or below the threshold, otherwise only when the typed text, with
 * every blank removed, is the count written without grouping.
 */
export function confirmationMatches(changed: number, typed: string): boolean {
  if (!needsTypedConfirmation(changed)) return true;
  return typed.replace(/\s/gu, "") === String(changed);
}

/** Width of the progress bar in percent: 2 until the first batch has answered. */
export function progressPercent(progress: BulkProgress | null): number {
  if (!progress) return 2;
  if (progress.total <= 0) return 100;
  return Math.min(100, (100 * progress.done) / progress.total);
}

export function progressLine(progress: BulkProgress | null): string {
  if (!progress) return "Envoi du premier lot…";
  const n = formatInteger;
  return `Lot ${n(progress.batch)} / ${n(progress.batches)} · ${n(progress.done)} / ${n(progress.total)} produits`;
}

export function resultHeader(report: RunReport): string {
  return report.stopped !== null && report.stopped !== undefined ? "Opération interrompue" : "Opération terminée";
}

export type Look = "ok" | "err" | "warn" | "mute";

export interface Badge {
  text: string;
  look: Look;
}

/** The counters of a report: OK always, the others only when above 0. */
export function resultBadges(report: RunReport): Badge[] {
  const badges: Badge[] = [{ text: `${formatInteger(report.ok)} OK`, look: "ok" }];
  if (report.conflicts > 0) badges.push({ text: `${formatInteger(report.conflicts)} conflits`, look: "warn" });
  if (report.errors > 0) badges.push({ text: `${formatInteger(report.errors)} erreurs`, look: "err" });
  if (report.notSent > 0) badges.push({ text: `${formatInteger(report.notSent)} non envoyées`, look: "mute" });
  return badges;
}

/**
 * Whether the result view offers to undo the shown action: some product was
 * written, and the action is not itself an undo (whose label begins with
 * "Annuler").
 */
export function canUndo(label: string, report: RunReport, undoable = true): boolean {
  return undoable && report.ok > 0 && !label.startsWith("Annuler");
}

/** A decimal text as the French read it: the point becomes a comma. */
export function decimalComma(text: string): string {
  return text.replace(".", ",");
}
