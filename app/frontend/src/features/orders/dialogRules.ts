// The rules of the orders' plan and documents dialogs: alert texts, tracking
// line badges, the printing order of a selection and the generation messages.

import type { OrderLine, OrderRow, PdfResult, StatePreview } from "../../api/types";
import type { Look } from "../apply/texts";
import { plural } from "../../format";
import { compareLocations } from "./rules";

export function stateDialogTitle(count: number): string {
  return `Changer le statut de ${count} commande${plural(count)}`;
}

export function stateApplyLabel(changed: number, targetName: string | null): string {
  return `Passer ${changed} commande${plural(changed)} en ${targetName ?? "…"}`;
}

export interface StateAlerts {
  alreadyShipped: string | null;
  locked: string | null;
  noTracking: string | null;
}

export function stateAlerts(preview: StatePreview, skipShipped: boolean): StateAlerts {
  const shipped = preview.alreadyShipped;
  const locked = preview.locked;
  const untracked = preview.noTracking;
  return {
    alreadyShipped:
      shipped > 0 && !skipShipped
        ? `${shipped} commande${shipped >= 2 ? "s sont" : " est"} déjà expédiée${plural(shipped)} : un second e-mail partirait au client.`
        : null,
    locked:
      locked > 0
        ? `${locked} commande${plural(locked)} verrouillée${plural(locked)} par un autre poste (picking en cours) : exclue${plural(locked)} automatiquement.`
        : null,
    noTracking:
      untracked > 0
        ? `${untracked} commande${plural(untracked)} sans numéro de suivi : l'e-mail partira sans lien.`
        : null,
  };
}

export function noteLook(level: string | null): Look {
  if (level === "err") return "err";
  if (level === "warn") return "warn";
  return "mute";
}

export const TRACKING_STATUSES: Record<string, { badge: string; look: Look; remark: string }> = {
  found: { badge: "Trouvée", look: "ok", remark: "" },
  missing: { badge: "Introuvable", look: "err", remark: "hors fenêtre de 90 jours ou supprimée" },
  same: { badge: "Déjà ce suivi", look: "warn", remark: "identique · ignorée" },
  has_tracking: { badge: "Déjà un suivi", look: "warn", remark: "cochez « Écraser » pour remplacer" },
  empty: { badge: "Vide", look: "err", remark: "numéro de suivi manquant" },
  locked: { badge: "Verrouillée", look: "mute", remark: "préparée par un autre poste" },
};

export function trackingApplyLabel(matched: number, ship: boolean): string {
  return `Enregistrer ${matched} suivi${plural(matched)}${ship ? " et expédier" : ""}`;
}

export type DocumentKind = "delivery" | "invoice" | "slip";

export const DOCUMENT_KINDS: ReadonlyArray<{ kind: DocumentKind; label: string; short: string }> = [
  { kind: "delivery", label: "Bons de livraison", short: "BL" },
  { kind: "invoice", label: "Factures", short: "facture" },
  { kind: "slip", label: "Avoirs", short: "avoir" },
];

export type DocumentsOutput = "open" | "export";
export type DocumentsScope = "selection" | "period";
export type PrintOrder = "location" | "number";

export interface DocumentsChoice {
  kinds: Set<DocumentKind>;
  output: DocumentsOutput;
  scope: DocumentsScope;
  order: PrintOrder;
}

export function initialDocumentsChoice(selected: number): DocumentsChoice {
  return selected > 0
    ? { kinds: new Set(["delivery", "invoice"]), output: "open", scope: "selection", order: "location" }
    : { kinds: new Set(["invoice"]), output: "export", scope: "period", order: "location" };
}

/** How many of the selected orders have the document; null for credit slips, which the list does not tell. */
export function documentCount(kind: DocumentKind, orders: OrderRow[]): number | null {
  if (kind === "slip") return null;
  return orders.filter((order) => (kind === "invoice" ? order.hasInvoice : order.hasDelivery)).length;
}

/** The ids in warehouse order: each order by the smallest location of its lines. */
export function idsByLocation(ids: number[], lines: OrderLine[]): number[] {
  const keys = new Map<number, string>();
  for (const line of lines) {
    if (line.location === "") continue;
    const known = keys.get(line.orderId);
    if (known === undefined || line.location < known) keys.set(line.orderId, line.location);
  }
  return [...ids].sort((a, b) => compareLocations(keys.get(a) ?? "", keys.get(b) ?? ""));
}

export function idsByNumber(ids: number[]): number[] {
  return [...ids].sort((a, b) => a - b);
}

export function documentsNote(output: DocumentsOutput, scope: DocumentsScope): string {
  const base =
    output === "export"
      ? "Un fichier par document, nommé par son numéro (FA000012.pdf), dans Téléchargements › Vardelle. Pratique pour le comptable."
      : "Un fichier par type de document ; une commande sans le document demandé est signalée.";
  return scope === "period" ? `${base} Période : date du document (facture, BL, avoir), 500 commandes au plus.` : base;
}

/** The messages of one kind's answer. */
export function documentMessages(
  kind: DocumentKind,
  result: PdfResult,
  output: DocumentsOutput,
  scope: DocumentsScope,
  references: Map<number, string>,
): string[] {
  const { label, short } = DOCUMENT_KINDS.find((entry) => entry.kind === kind)!;
  const messages: string[] = [];
  if (result.path === null) messages.push(`${label} : aucun document.`);
  else if (output === "export")
    messages.push(`${label} : ${result.files} fichier${plural(result.files)} dans ${result.path}`);
  else messages.push(`${label} : ouverts dans la visionneuse.`);
  if (scope === "selection" && kind !== "slip" && result.missing.length > 0) {
    const names = result.missing.map((id) => references.get(id) ?? String(id));
    messages.push(`Sans ${short} : ${names.join(", ")}.`);
  }
  return messages;
}

export function messageLook(message: string): Look {
  return message.startsWith("Sans") || message.includes("aucun") ? "warn" : "ok";
}

/** The first day of the current UTC month and today, as YYYY-MM-DD. */
export function currentMonthPeriod(now: number): { from: string; to: string } {
  const today = new Date(now).toISOString().slice(0, 10);
  return { from: `${today.slice(0, 8)}01`, to: today };
}
