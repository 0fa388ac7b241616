// The orders screen's rules, kept apart from the views so that each can be
// checked against a table of cases: filters and queues, counters, the
// selection, the CSV export, the copy-time label and the shipped state.

import type { ApplyResult, NamedRef, OrderRow, OrderState, SalesReport } from "../../api/types";
import { csvAmount, flatCsvText } from "../../format/csv";
import { formatCustomerShortName, formatHourMinute, formatInteger, formatMoney, plural } from "../../format";
import { SearchIndex } from "../../ui/searchIndex";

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

/** YYYY-MM-DD HH:MM:SS of a moment, in UTC, so that it compares with the orders' date texts. */
export function utcDateTimeText(ms: number): string {
  return new Date(ms).toISOString().slice(0, 19).replace("T", " ");
}

// A queue an order is in, as a bit of its queue mark.
const QUEUE_BITS: Record<Queue, number> = { noTracking: 1, unpaid: 2 };

/** The queues an order is in, as bits, the unpaid queue's time limit written once. */
function queueMarker(states: Map<number, OrderState>, now: number): (order: OrderRow) => number {
  const unpaidBefore = utcDateTimeText(now - UNPAID_AFTER_MS);
  return (order) => {
    const state = states.get(order.stateId);
    if (state === undefined) return 0;
    let bits = 0;
    if (state.shipped && order.tracking === "") bits |= QUEUE_BITS.noTracking;
    if (!state.paid && !state.shipped && !state.closed && order.date < unpaidBefore) bits |= QUEUE_BITS.unpaid;
    return bits;
  };
}

export function stateMap(states: OrderState[]): Map<number, OrderState> {
  return new Map(states.map((state) => [state.id, state]));
}

const SEARCHED = (order: OrderRow) => [
  order.reference,
  String(order.id),
  order.firstname,
  order.lastname,
  order.email,
  order.tracking,
];

/** Where each id first stands in a list: an entry's counter. */
function slots(entries: ReadonlyArray<{ id: number }>): Map<number, number> {
  const slot = new Map<number, number>();
  entries.forEach((entry, at) => {
    if (!slot.has(entry.id)) slot.set(entry.id, at);
  });
  return slot;
}

/**
 * A loaded list made ready to filter on every key typed and every click in
 * the filter column: what each order's queues, state and carrier are worked
 * out once per load (the queues against the load's time), and the queues'
 * counts, which no filter changes.
 */
export class OrderIndex extends SearchIndex<OrderRow> {
  readonly states: OrderState[];
  readonly carriers: NamedRef[];
  /** Per order, the queues it is in (`QUEUE_BITS`). */
  readonly queues: Uint8Array;
  /** Each state's and carrier's counter: where its id first stands in `states` and `carriers`. */
  readonly stateSlot: ReadonlyMap<number, number>;
  readonly carrierSlot: ReadonlyMap<number, number>;
  /** Per order, the counter of its state and of its carrier; -1 when not listed. */
  readonly stateSlots: Int32Array;
  readonly carrierSlots: Int32Array;
  readonly queueCounts: Readonly<Record<Queue, number>>;

  constructor(orders: OrderRow[], states: OrderState[], carriers: NamedRef[], now: number) {
    super(orders, SEARCHED);
    this.states = states;
    this.carriers = carriers;
    const queueOf = queueMarker(stateMap(states), now);
    const stateSlot = (this.stateSlot = slots(states));
    const carrierSlot = (this.carrierSlot = slots(carriers));
    this.queues = new Uint8Array(orders.length);
    this.stateSlots = new Int32Array(orders.length);
    this.carrierSlots = new Int32Array(orders.length);
    const queueCounts = { noTracking: 0, unpaid: 0 };
    for (let at = 0; at < orders.length; at++) {
      const order = orders[at];
      const queues = queueOf(order);
      this.queues[at] = queues;
      if (queues & QUEUE_BITS.noTracking) queueCounts.noTracking += 1;
      if (queues & QUEUE_BITS.unpaid) queueCounts.unpaid += 1;
      this.stateSlots[at] = stateSlot.get(order.stateId) ?? -1;
      this.carrierSlots[at] = carrierSlot.get(order.carrierId) ?? -1;
    }
    this.queueCounts = queueCounts;
  }
}

export interface FilteredOrders {
  /** Matching the carrier, the search, the queue and the chosen state. */
  shown: OrderRow[];
  /** Per state of the orders matching the carrier, the search and the queue, in the order of the states. */
  stateCounts: Array<{ state: OrderState; count: number }>;
  /** How many orders match the carrier, the search and the queue, whatever their state. */
  all: number;
  /** Over every order listed, whatever the filters. */
  queueCounts: Record<Queue, number>;
  /** Per carrier, over the orders of the chosen state that match the search. */
  carrierCounts: Array<{ carrier: NamedRef; count: number }>;
}

/** The shown orders and every count of the filter column, in one pass over the list. */
export function filterOrders(index: OrderIndex, filter: OrderFilter): FilteredOrders {
  const { rows, states, carriers, stateSlot, carrierSlot, stateSlots, carrierSlots, queues } = index;
  const matches = index.matcher(filter.search);
  const { stateId, carrierId } = filter;
  const queue = filter.queue === null ? 0 : QUEUE_BITS[filter.queue];
  // Without a filter the shown set is the list itself, not a copy of it.
  const whole = matches === null && stateId === null && carrierId === null && queue === 0;
  const shown: OrderRow[] = whole ? rows : [];
  const perState = new Array<number>(states.length).fill(0);
  const perCarrier = new Array<number>(carriers.length).fill(0);
  let all = 0;
  for (let at = 0; at < rows.length; at++) {
    if (matches !== null && !matches(at)) continue;
    const order = rows[at];
    const inState = stateId === null || order.stateId === stateId;
    if (inState && carrierSlots[at] >= 0) perCarrier[carrierSlots[at]] += 1;
    if (carrierId !== null && order.carrierId !== carrierId) continue;
    if (queue !== 0 && (queues[at] & queue) === 0) continue;
    all += 1;
    if (stateSlots[at] >= 0) perState[stateSlots[at]] += 1;
    if (inState && !whole) shown.push(order);
  }
  // A state or carrier listed twice is counted once, and shown at each place.
  const stateCounts = states
    .map((state) => ({ state, count: perState[stateSlot.get(state.id)!] }))
    .filter((entry) => entry.count > 0);
  const carrierCounts = carriers
    .map((carrier) => ({ carrier, count: perCarrier[carrierSlot.get(carrier.id)!] }))
    .filter((entry) => entry.count > 0);
  return { shown, stateCounts, all, queueCounts: { ...index.queueCounts }, carrierCounts };
}

/** The selection after a load: only orders still listed and free for this workstation. */
export function keepSelectable(selected: Set<number>, orders: OrderRow[], station: string): Set<number> {
  // Only the selected orders are looked up: a load of the whole history
  // costs a pass, not a set of every id.
  const free = new Set<number>();
  if (selected.size > 0) {
    for (const order of orders) {
      if (selected.has(order.id) && !lockedElsewhere(order, station)) free.add(order.id);
    }
  }
  return new Set([...selected].filter((id) => free.has(id)));
}

/** Whether the header box is ticked: some selectable order shown, all of them selected. */
export function allShownSelected(shown: OrderRow[], selected: Set<number>, station: string): boolean {
  // Drawn with the table: stops at the first selectable order not selected.
  let selectable = false;
  for (const order of shown) {
    if (lockedElsewhere(order, station)) continue;
    if (!selected.has(order.id)) return false;
    selectable = true;
  }
  return selectable;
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
