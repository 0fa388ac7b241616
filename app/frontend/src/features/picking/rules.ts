// Picking rules: which orders are proposed, the consolidated pick list in
// warehouse order, what a scanned code does in each phase, and the texts.

import type { OrderLine, OrderRow, OrderState } from "../../api/types";
import { plural } from "../../format";
import { compareLocations, lockedElsewhere } from "../orders/rules";

export function isIncomplete(lines: OrderLine[] | undefined): boolean {
  return (lines ?? []).some((line) => line.stock < 0);
}

export const aisleOf = (location: string): string => location.split("-")[0];
export const zoneOf = (location: string): string => location.split("-").slice(0, 2).join("-");

/** The states proposed at start: the preferred one when listed, else the first paid and not shipped. */
export function initialStates(states: OrderState[], prepareStateId: number | null): number[] {
  if (states.some((state) => state.id === prepareStateId)) return [prepareStateId!];
  const first = states.find((state) => state.paid && !state.shipped);
  return first ? [first.id] : [];
}

/** Orders of the chosen states, oldest or newest first, cut to the limit plus those held elsewhere. */
export function candidates(
  orders: OrderRow[],
  chosen: number[],
  limit: number,
  oldestFirst: boolean,
  station: string,
): OrderRow[] {
  const inStates = orders.filter((order) => chosen.includes(order.stateId));
  const held = inStates.filter((order) => lockedElsewhere(order, station)).length;
  const sorted = [...inStates].sort((a, b) => (oldestFirst ? a.id - b.id : b.id - a.id));
  return sorted.slice(0, limit + held);
}

export function linesByOrder(lines: OrderLine[]): Map<number, OrderLine[]> {
  const grouped = new Map<number, OrderLine[]>();
  for (const line of lines) grouped.set(line.orderId, [...(grouped.get(line.orderId) ?? []), line]);
  return grouped;
}

export function isAvailable(
  order: OrderRow,
  station: string,
  excludeIncomplete: boolean,
  lines: Map<number, OrderLine[]>,
): boolean {
  return !lockedElsewhere(order, station) && !(excludeIncomplete && isIncomplete(lines.get(order.id)));
}

/** A limit typed by the user: anything below 1 or not a number is 1. */
export function parseLimit(text: string): number {
  const value = Math.floor(Number(text));
  return Number.isFinite(value) && value >= 1 ? value : 1;
}

export function lockedNotice(count: number): string {
  return `${count} commande${plural(count)} verrouillée${plural(count)} par un autre poste ${count >= 2 ? "ne sont" : "n'est"} pas proposée${plural(count)}.`;
}

export interface PickLine {
  key: string;
  name: string;
  reference: string;
  ean13: string;
  location: string;
  imageId: number;
  qty: number;
  picked: number;
  orders: number;
}

export const articleKey = (line: Pick<OrderLine, "productId" | "attributeId">): string =>
  `${line.productId}:${line.attributeId}`;

export function pickLines(lines: OrderLine[]): PickLine[] {
  const merged = new Map<string, PickLine>();
  for (const line of lines) {
    const key = articleKey(line);
    const known = merged.get(key);
    if (known) {
      known.qty += line.quantity;
      known.orders += 1;
    } else {
      merged.set(key, {
        key,
        name: line.name,
        reference: line.reference,
        ean13: line.ean13,
        location: line.location,
        imageId: line.imageId ?? 0,
        qty: line.quantity,
        picked: 0,
        orders: 1,
      });
    }
  }
  return [...merged.values()].sort((a, b) => compareLocations(a.location, b.location));
}

/** A scanned code names a line by its EAN13 (never an empty one) or its reference in any case. */
export function codeMatches(code: string, line: { ean13: string; reference: string }): boolean {
  return (line.ean13 !== "" && line.ean13 === code) || line.reference.toLowerCase() === code.toLowerCase();
}

export interface Feedback {
  ok: boolean;
  title: string;
  detail: string;
}

/** A scan while articles remain to take: the pick lines after it and what to tell. */
export function scanPick(lines: PickLine[], code: string): { lines: PickLine[]; feedback: Feedback } {
  const index = lines.findIndex((line) => codeMatches(code, line) && line.picked < line.qty);
  if (index >= 0) {
    const line = { ...lines[index], picked: lines[index].picked + 1 };
    const next = lines.map((old, at) => (at === index ? line : old));
    const where = line.location === "" ? "sans emplacement" : line.location;
    return { lines: next, feedback: { ok: true, title: line.name, detail: `${where} · ${line.picked} / ${line.qty}` } };
  }
  const done = lines.find((line) => codeMatches(code, line));
  if (done)
    return {
      lines,
      feedback: {
        ok: false,
        title: "Déjà toutes prises",
        detail: `${code} · ${done.name} — ${done.qty} / ${done.qty}`,
      },
    };
  return {
    lines,
    feedback: {
      ok: false,
      title: "Article hors sélection",
      detail: `${code} — aucune commande de la session ne l'attend`,
    },
  };
}

/** Packed counts per order, then per article key. */
export type Packed = Record<number, Record<string, number>>;

/** A scan in the control phase, against the current order's lines. */
export function scanPack(
  packed: Packed,
  order: OrderRow,
  lines: OrderLine[],
  code: string,
): { packed: Packed; feedback: Feedback } {
  const line = lines.find((entry) => codeMatches(code, entry));
  if (!line)
    return {
      packed,
      feedback: { ok: false, title: "Pas dans ce colis", detail: `${code} — n'appartient pas à ${order.reference}` },
    };
  const counts = packed[order.id] ?? {};
  const count = counts[articleKey(line)] ?? 0;
  if (count >= line.quantity) {
    return {
      packed,
      feedback: {
        ok: false,
        title: "Déjà dans le colis",
        detail: `${line.name} — ${line.quantity} / ${line.quantity}`,
      },
    };
  }
  const next = { ...packed, [order.id]: { ...counts, [articleKey(line)]: count + 1 } };
  return {
    packed: next,
    feedback: { ok: true, title: line.name, detail: `${order.reference} · ${count + 1} / ${line.quantity}` },
  };
}

export function packedCount(lines: OrderLine[], counts: Record<string, number> | undefined): number {
  return lines.reduce((sum, line) => sum + Math.min(counts?.[articleKey(line)] ?? 0, line.quantity), 0);
}

export function isPacked(lines: OrderLine[], counts: Record<string, number> | undefined): boolean {
  return lines.every((line) => (counts?.[articleKey(line)] ?? 0) >= line.quantity);
}

export type OrderStatus = "Expédiée" | "Colisée" | "En contrôle" | "Articles prêts" | "À prendre";

export function orderStatus(input: {
  shipped: boolean;
  packed: boolean;
  current: boolean;
  control: boolean;
}): OrderStatus {
  if (input.shipped) return "Expédiée";
  if (input.packed) return "Colisée";
  if (!input.control) return "À prendre";
  return input.current ? "En contrôle" : "Articles prêts";
}

/** After a shipment: the first other session order not shipped yet, if any. */
export function nextOrder(ids: number[], current: number, shipped: Set<number>): number {
  return ids.find((id) => id !== current && !shipped.has(id)) ?? current;
}

export const PICKING_TITLE = (orders: number, articles: number): string =>
  `Picking · ${orders} commande${plural(orders)} · ${articles} articles`;
export const LOCKS_TEXT = (locks: number, station: string): string =>
  `${locks} verrou${plural(locks)} posé${plural(locks)} · ${station === "" ? "Poste" : station}`;
