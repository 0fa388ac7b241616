// The orders screen's rules, kept apart from the views so that each can be
// checked against a table of cases: filters and queues, counters, the
// selection, the CSV export, the copy-time label and the shipped state.

import type { ApplyResult, NamedRef, OrderRow, OrderState, SalesReport } from "../../api/types";
import { csvAmount, flatCsvText } from "../../format/csv";
import { formatCustomerShortName, formatHourMinute, formatInteger, formatMoney, plural } from "../../format";

/** At most this many order rows are drawn, and the header box selects at most this many. */
export const MAX_ROWS = 1000;
/** The lines view asks for the lines of at most this many orders. */
export const MAX_LINE_ORDERS = 500;
const UNPAID_AFTER_MS = 72 * 3_600_000;

export type Queue = "noTracking" | "unpaid";

export interface OrderFilter {
  search: string;
  stateId: number | null;
  carrierId: number | null;
  queue: Queue | null;
}

export const NO_FILTER: OrderFilter = { search: "", stateId: null, carrierId: null, queue: null };

/** Locked by another workstation: such an order is seen but cannot be selected. */
export function lockedElsewhere(order: Pick<OrderRow, "lockedBy">, station: string): boolean {
  return order.lockedBy !== null && order.lockedBy !== "" && order.lockedBy !== station;
}

export function matchesSearch(order: OrderRow, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (needle === "") return true;
  return [order.reference, String(order.id), order.firstname, order.lastname, order.email, order.tracking].some(
    (text) => (text ?? "").toLowerCase().includes(needle),
  );
}

/** YYYY-MM-DD HH:MM:SS of a moment, in UTC, so that it compares with the orders' date texts. */
export function utcDateTimeText(ms: number): string {
  return new Date(ms).toISOString().slice(0, 19).replace("T", " ");
}

/** A queue's test, its time limit written once for every order it is asked about. */
function queueTest(queue: Queue, states: Map<number, OrderState>, now: number): (order: OrderRow) => boolean {
  if (queue === "noTracking") {
    return (order) => {
      const state = states.get(order.stateId);
      return state !== undefined && state.shipped && order.tracking === "";
    };
  }
  const unpaidBefore = utcDateTimeText(now - UNPAID_AFTER_MS);
  return (order) => {
    const state = states.get(order.stateId);
    return state !== undefined && !state.paid && !state.shipped && !state.closed && order.date < unpaidBefore;
  };
}

export function stateMap(states: OrderState[]): Map<number, OrderState> {
  return new Map(states.map((state) => [state.id, state]));
}

export interface FilteredOrders {
  /** Matching the carrier, the search and the queue. */
  base: OrderRow[];
  /** The base set in the chosen state. */
  shown: OrderRow[];
  /** Per state of the base set, in the order of the states; `all` is the base set's size. */
  stateCounts: Array<{ state: OrderState; count: number }>;
  all: number;
  queueCounts: Record<Queue, number>;
  /** Per carrier, over the orders of the chosen state that match the search. */
  carrierCounts: Array<{ carrier: NamedRef; count: number }>;
}

export function filterOrders(
  orders: OrderRow[],
  states: OrderState[],
  carriers: NamedRef[],
  filter: OrderFilter,
  now: number,
): FilteredOrders {
  const byId = stateMap(states);
  const noTracking = queueTest("noTracking", byId, now);
  const unpaid = queueTest("unpaid", byId, now);
  const inQueue = filter.queue === "noTracking" ? noTracking : unpaid;
  const searched = filter.search.trim() === "" ? orders : orders.filter((order) => matchesSearch(order, filter.search));
  const base = searched.filter(
    (order) =>
      (filter.carrierId === null || order.carrierId === filter.carrierId) && (filter.queue === null || inQueue(order)),
  );
  const shown = filter.stateId === null ? base : base.filter((order) => order.stateId === filter.stateId);

  const perState = countBy(base, (order) => order.stateId);
  const stateCounts = states
    .filter((state) => perState.has(state.id))
    .map((state) => ({ state, count: perState.get(state.id)! }));
  const queueCounts = {
    noTracking: orders.filter(noTracking).length,
    unpaid: orders.filter(unpaid).length,
  };
  const perCarrier = countBy(
    searched.filter((order) => filter.stateId === null || order.stateId === filter.stateId),
    (order) => order.carrierId,
  );
  const carrierCounts = carriers
    .filter((carrier) => perCarrier.has(carrier.id))
    .map((carrier) => ({ carrier, count: perCarrier.get(carrier.id)! }));
  return { base, shown, stateCounts, all: base.length, queueCounts, carrierCounts };
}

function countBy<T>(items: T[], key: (item: T) => number): Map<number, number> {
  const counts = new Map<number, number>();
  for (const item of items) counts.set(key(item), (counts.get(key(item)) ?? 0) + 1);
  return counts;
}

/** The selection after a load: only orders still listed and free for this workstation. */
export function keepSelectable(selected: Set<number>, orders: OrderRow[], station: string): Set<number> {
  const free = new Set(orders.filter((order) => !lockedElsewhere(order, station)).map((order) => order.id));
  return new Set([...selected].filter((id) => free.has(id)));
}

/** Whether the header box is ticked: some selectable order shown, all of them selected. */
export function allShownSelected(shown: OrderRow[], selected: Set<number>, station: string): boolean {
  const selectable = shown.filter((order) => !lockedElsewhere(order, station));
  return selectable.length > 0 && selectable.every((order) => selected.has(order.id));
}

/** The header box's click: clears when ticked, else the first 1000 selectable shown orders. */
export function toggleAllShown(shown: OrderRow[], selected: Set<number>, station: string): Set<number> {
  if (allShownSelected(shown, selected, station)) return new Set();
  return new Set(
    shown
      .filter((order) => !lockedElsewhere(order, station))
      .slice(0, MAX_ROWS)
      .map((order) => order.id),
  );
}

export function selectionText(selected: OrderRow[]): string {
  const articles = selected.reduce((sum, order) => sum + order.items, 0);
  return `${selected.length} sélectionnée${plural(selected.length)} · ${formatInteger(articles)} articles`;
}

/** One line per order, its reference then a tab: the tracking dialog's starting text. */
export function trackingStartText(orders: OrderRow[]): string {
  return orders.map((order) => `${order.reference}\t`).join("\n");
}

export function customerShortName(order: Pick<OrderRow, "firstname" | "lastname">): string {
  return formatCustomerShortName(order.firstname, order.lastname);
}

export const CSV_HEADER = [
  "N°",
  "Référence",
  "Date",
  "Client",
  "E-mail",
  "Pays",
  "Articles",
  "Total TTC",
  "Paiement",
  "Statut",
  "Transporteur",
  "Suivi",
  "Facture",
];

export function ordersCsv(orders: OrderRow[], states: OrderState[], carriers: NamedRef[]): string {
  const byState = stateMap(states);
  const carrierNames = new Map(carriers.map((carrier) => [carrier.id, carrier.name]));
  const rows = orders.map((order) => [
    String(order.id),
    order.reference,
    order.date,
    `${order.firstname} ${order.lastname}`,
    order.email,
    order.country,
    String(order.items),
    csvAmount(order.totalPaid),
    order.payment,
    byState.get(order.stateId)?.name ?? String(order.stateId),
    carrierNames.get(order.carrierId) ?? "",
    order.tracking,
    order.hasInvoice ? "oui" : "non",
  ]);
  return flatCsvText([CSV_HEADER, ...rows]);
}

export function csvFileName(now: number): string {
  return `commandes-${now}.csv`;
}

/** Whether a sales synchronisation wrote anything the lists show: a full copy always does. */
export function syncChangedCopy(report: Pick<SalesReport, "mode" | "changed">): boolean {
  return report.mode === "full" || report.changed > 0;
}

/** The later of the list's copy time and the last synchronisation's, either unknown. */
export function newestCopyTime(listed: number | null, synced: number | null): number | null {
  if (listed === null) return synced;
  if (synced === null) return listed;
  return Math.max(listed, synced);
}

/** The copy-time label beside the sync status. */
export function copyTimeLabel(cachedAt: number | null, loadedAt: number | null): string {
  if (cachedAt !== null) return `Données de ${formatHourMinute(cachedAt)}`;
  if (loadedAt !== null) return `Lu en direct à ${formatHourMinute(loadedAt / 1000)}`;
  return "Chargement…";
}

/** The sync label while running: the progress once one arrived. */
export function syncLabel(running: boolean, progress: { done: number; total: number } | null): string | null {
  if (!running) return null;
  if (progress) return `Copie locale… ${formatInteger(progress.done)} / ${formatInteger(progress.total)}`;
  return "Synchronisation…";
}

export const PERIODS: ReadonlyArray<{ days: number; label: string }> = [
  { days: 90, label: "90 derniers jours" },
  { days: 365, label: "12 derniers mois" },
  { days: 0, label: "Tout l'historique" },
];

export function allStatesLabel(days: number): string {
  if (days === 0) return "Toutes";
  return days === 365 ? "Toutes (12 mois)" : `Toutes (${days} j)`;
}

/** The state that "shipped" means here: the preferred one, else the first shipped and not delivered, else the first shipped. */
export function shippedState(states: OrderState[], preferredId: number | null): OrderState | null {
  return (
    states.find((state) => state.id === preferredId) ??
    states.find((state) => state.shipped && !state.delivery) ??
    states.find((state) => state.shipped) ??
    null
  );
}

/** The plan dialogs' default target: the shipped state, else the first state. */
export function defaultShippedState(states: OrderState[], preferredId: number | null): OrderState | null {
  return shippedState(states, preferredId) ?? states[0] ?? null;
}

/** Why an apply wrote nothing, or null when it wrote at least one line. */
export function applyFailure(result: ApplyResult, fallback: string): string | null {
  const { report } = result;
  if (report.ok > 0) return null;
  return report.problems[0]?.message ?? report.stopped ?? fallback;
}

export function moneyEuro(value: string | number): string {
  return `${formatMoney(value)} €`;
}

/**
 * Warehouse order of two locations, in the locale's order; an empty location
 * goes after every other. (A "~" stand-in would not: the locale order puts
 * punctuation before digits and letters.)
 */
export function compareLocations(a: string, b: string): number {
  if (a === "" || b === "") return (a === "" ? 1 : 0) - (b === "" ? 1 : 0);
  return a.localeCompare(b);
}
