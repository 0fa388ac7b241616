// The customers screen's rules, kept apart from the views so that each can be
// checked against a table of cases: filtering and views, the selection, the
// membership dialog's three-state boxes and the CSV export.

import type { CustomerRow, NamedRef } from "../../api/types";
import { daysAgoDate, formatInteger, formatLongDate, plural } from "../../format";
import { csvAmount, csvText } from "../../format/csv";
import { SearchIndex } from "../../ui/searchIndex";
import { compileFilter, type AdvancedFilter, type FilterField } from "../catalogue/filter";

/** At most this many customer rows are drawn, and the header box selects at most this many. */
export const MAX_ROWS = 2000;

export const CUSTOMER_FIELDS: readonly FilterField[] = [
  { field: "groups", label: "Groupe", kind: "choice" },
  { field: "defaultGroup", label: "Groupe par défaut", kind: "choice" },
  { field: "orders", label: "Nombre de commandes", kind: "num" },
  { field: "spent", label: "CA TTC", kind: "num" },
  { field: "lastOrder", label: "Dernière commande", kind: "date" },
  { field: "since", label: "Client depuis", kind: "date" },
  { field: "newsletter", label: "Abonné newsletter", kind: "bool" },
  { field: "active", label: "Compte actif", kind: "bool" },
  { field: "guest", label: "Invité (sans compte)", kind: "bool" },
  { field: "email", label: "E-mail", kind: "text" },
  { field: "lastname", label: "Nom", kind: "text" },
  { field: "firstname", label: "Prénom", kind: "text" },
  { field: "company", label: "Société", kind: "text" },
  { field: "id", label: "ID", kind: "num" },
];

export const CUSTOMER_FILTER_NOTE =
  "S'ajoute à la recherche, au groupe et à la vue choisie. « Sélectionner les clients filtrés », puis « Groupes… » pour les ranger.";

/** The first condition the panel offers when it opens on an empty filter. */
export const FIRST_CONDITION = { field: "orders", op: "gte", value: "" };

export type CustomerView = "all" | "loyal" | "dormant" | "newsletter";

export const VIEWS: ReadonlyArray<{ view: CustomerView; label: string }> = [
  { view: "all", label: "Tous" },
  { view: "loyal", label: "Plus de 3 commandes" },
  { view: "dormant", label: "Inactifs 12 mois" },
  { view: "newsletter", label: "Abonnés newsletter" },
];

export interface CustomerFilter {
  search: string;
  groupId: number | null;
  advanced: AdvancedFilter;
  view: CustomerView;
}

const SEARCHED = (row: CustomerRow) => [row.firstname, row.lastname, row.email, row.company, String(row.id)];

/** Makes `record` the one the advanced filter reads: `groups` is the list of groups, `spent` a number. */
function fillFilterRecord(record: Record<string, unknown>, row: CustomerRow): Record<string, unknown> {
  Object.assign(record, row);
  record.groups = row.groupIds;
  record.defaultGroup = row.defaultGroupId;
  record.spent = Number(row.spent);
  return record;
}

/**
 * Whether a customer belongs to a view. Dormant compares the UTC calendar
 * date of the last order with the UTC date 365 days before `now`, as the
 * shop's dates are written.
 */
export function inView(row: CustomerRow, view: CustomerView, now: number): boolean {
  return viewTest(view, now)(row);
}

function viewTest(view: CustomerView, now: number): (row: CustomerRow) => boolean {
  switch (view) {
    case "all":
      return () => true;
    case "loyal":
      return (row) => row.orders > 3;
    case "dormant": {
      const yearAgo = daysAgoDate(365, now);
      // The whole text sorts as its first ten characters do against a date
      // of ten: a longer text that starts with the date sorts after it.
      return (row) => row.orders > 0 && row.lastOrder < yearAgo;
    }
    case "newsletter":
      return (row) => row.newsletter;
  }
}

/**
 * A loaded list made ready to filter on every key typed: each customer's
 * searched fields lower-cased once. The advanced filter reads one record
 * filled in turn with each customer: a record kept per customer would be a
 * second copy of the whole list.
 */
export class CustomerIndex extends SearchIndex<CustomerRow> {
  private readonly scratch: Record<string, unknown> = {};

  constructor(rows: CustomerRow[]) {
    super(rows, SEARCHED);
  }

  /** The advanced filter's record of the customer at a position, until the next one is asked. */
  record(at: number): Record<string, unknown> {
    return fillFilterRecord(this.scratch, this.rows[at]);
  }
}

export interface FilteredCustomers {
  /** Matching the search, the group and the advanced filter. */
  filtered: CustomerRow[];
  /** The filtered set in the chosen view. */
  shown: CustomerRow[];
  viewCounts: Record<CustomerView, number>;
}

export function filterCustomers(
  customers: CustomerRow[] | CustomerIndex,
  filter: CustomerFilter,
  now: number,
): FilteredCustomers {
  const index = customers instanceof CustomerIndex ? customers : new CustomerIndex(customers);
  const matches = index.matcher(filter.search);
  const advanced = compileFilter(filter.advanced, CUSTOMER_FIELDS, now);
  const { groupId } = filter;
  const rows = index.rows;
  // Without a filter the filtered set is the list itself, not a copy of it.
  let filtered = rows;
  if (matches !== null || groupId !== null || advanced !== null) {
    filtered = [];
    for (let at = 0; at < rows.length; at++) {
      const row = rows[at];
      if (matches !== null && !matches(at)) continue;
      if (groupId !== null && !row.groupIds.includes(groupId)) continue;
      if (advanced !== null && !advanced(index.record(at))) continue;
      filtered.push(row);
    }
  }
  const loyal = viewTest("loyal", now);
  const dormant = viewTest("dormant", now);
  const newsletter = viewTest("newsletter", now);
  const viewCounts = { all: filtered.length, loyal: 0, dormant: 0, newsletter: 0 };
  for (const row of filtered) {
    if (loyal(row)) viewCounts.loyal += 1;
    if (dormant(row)) viewCounts.dormant += 1;
    if (newsletter(row)) viewCounts.newsletter += 1;
  }
  const shown = filter.view === "all" ? filtered : filtered.filter(viewTest(filter.view, now));
  return { filtered, shown, viewCounts };
}

/** The header box is ticked when the first rows shown are all selected. */
export function allShownSelected(shown: CustomerRow[], selected: Set<number>): boolean {
  return shown.length > 0 && shown.slice(0, MAX_ROWS).every((row) => selected.has(row.id));
}

/** The header box's click: clears the whole selection when ticked, else selects the first rows shown. */
export function toggleAllShown(shown: CustomerRow[], selected: Set<number>): Set<number> {
  if (allShownSelected(shown, selected)) return new Set();
  return new Set(shown.slice(0, MAX_ROWS).map((row) => row.id));
}

/** "Sélectionner les {n} clients filtrés" is offered while some shown customer is not selected. */
export function selectFilteredLabel(shown: CustomerRow[], selected: Set<number>): string | null {
  if (shown.length === 0 || shown.every((row) => selected.has(row.id))) return null;
  const s = plural(shown.length);
  return `Sélectionner les ${formatInteger(shown.length)} client${s} filtré${s}`;
}

export function filtersButtonLabel(active: number): string {
  return active > 0 ? `Filtres · ${active}` : "Filtres";
}

export function groupName(groups: readonly NamedRef[], id: number): string {
  return groups.find((group) => group.id === id)?.name ?? String(id);
}

/** The e-mails of the selected customers, in list order, for the clipboard. */
export function selectedEmails(rows: CustomerRow[], selected: Set<number>): string {
  return rows
    .filter((row) => selected.has(row.id))
    .map((row) => row.email)
    .join(", ");
}

export function emailsCopiedText(count: number): string {
  return `${formatInteger(count)} e-mails copiés`;
}

export const CSV_HEADER = [
  "ID",
  "Prénom",
  "Nom",
  "E-mail",
  "Société",
  "Groupes",
  "Newsletter",
  "Commandes",
  "CA TTC",
  "Dernière commande",
  "Client depuis",
];

export function customersCsv(rows: CustomerRow[], groups: readonly NamedRef[]): string {
  return csvText([
    CSV_HEADER,
    ...rows.map((row) => [
      String(row.id),
      row.firstname,
      row.lastname,
      row.email,
      row.company,
      row.groupIds.map((id) => groupName(groups, id)).join(", "),
      row.newsletter ? "oui" : "non",
      String(row.orders),
      csvAmount(row.spent),
      formatLongDate(row.lastOrder),
      formatLongDate(row.since),
    ]),
  ]);
}

export function customersCsvName(now: number): string {
  return `clients-${now}.csv`;
}

// ---- Membership dialog -------------------------------------------------

export type Membership = "add" | "remove" | "unchanged";

export interface GroupTally {
  /** Selected customers. */
  n: number;
  /** Selected customers in the group. */
  members: number;
  /** Selected customers whose default group it is. */
  defaults: number;
}

export function tallyGroup(rows: CustomerRow[], groupId: number): GroupTally {
  let members = 0;
  let defaults = 0;
  for (const row of rows) {
    if (row.groupIds.includes(groupId)) members += 1;
    if (row.defaultGroupId === groupId) defaults += 1;
  }
  return { n: rows.length, members, defaults };
}

/** How the box shows: ticked, unticked or mixed. */
export function boxState(choice: Membership, tally: GroupTally): "on" | "off" | "mixed" {
  if (choice === "add") return "on";
  if (choice === "remove") return "off";
  if (tally.members === tally.n && tally.n > 0) return "on";
  return tally.members > 0 ? "mixed" : "off";
}

export function nextMembership(choice: Membership, tally: GroupTally): Membership {
  const some = tally.members > 0 && tally.members < tally.n;
  if (choice === "unchanged") return tally.members < tally.n ? "add" : "remove";
  if (choice === "add") return "remove";
  return some ? "unchanged" : "add";
}

/** The changes one group's choice makes: a default group is kept by its customers. */
export function membershipChanges(choice: Membership, tally: GroupTally): number {
  if (choice === "add") return tally.n - tally.members;
  if (choice === "remove") return tally.members - tally.defaults;
  return 0;
}

export function membershipLine(choice: Membership, tally: GroupTally): string {
  const { n, members, defaults } = tally;
  let text: string;
  if (choice === "add") text = `+ ${n - members}${members > 0 ? ` · ${members} déjà` : ""}`;
  else if (choice === "remove")
    text = `− ${members - defaults}${defaults > 0 ? ` · ${defaults} par défaut, gardé${plural(defaults)}` : ""}`;
  else text = `${members} / ${n}`;
  return n > 0 && defaults === n ? `${text} · groupe par défaut` : text;
}

export function membershipTitle(count: number): string {
  return `Groupes · ${formatInteger(count)} client${plural(count)}`;
}

export function changesFooter(count: number): string {
  return `${formatInteger(count)} changement${plural(count)} · annulable depuis le Journal`;
}

/** The add and remove lists sent to the preview, in the groups' order. */
export function membershipRequest(choices: ReadonlyMap<number, Membership>): { add: number[]; remove: number[] } {
  const add: number[] = [];
  const remove: number[] = [];
  for (const [id, choice] of choices) {
    if (choice === "add") add.push(id);
    if (choice === "remove") remove.push(id);
  }
  return { add, remove };
}

export function newsletterSubtitle(preview: { changed: number; unchanged: number } | null): string {
  if (!preview) return "Préparation…";
  return `${formatInteger(preview.changed)} à modifier · ${formatInteger(preview.unchanged)} déjà dans cet état`;
}
