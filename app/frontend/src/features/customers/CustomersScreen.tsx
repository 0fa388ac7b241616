/**
 * The customers screen: the shop's customers from the local sales copy,
 * filtered by text, group, view and the advanced filter, and acted on as a
 * selection (groups, newsletter, e-mails, CSV); with the customers-by-product
 * and groups tabs beside it.
 *
 * Props: `profileId` (the order card's thumbnails), `shippedStateId` (its
 * plan dialogs' default).
 */

import "./customers.css";

import { useCallback, useEffect, useMemo, useState } from "react";

import { commands } from "../../api/client";
import type { CustomerRow, CustomersList } from "../../api/types";
import { formatInteger, formatLongDate, formatMoney, plural } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { copyText } from "../../state/clipboard";
import { WindowedRows } from "../../ui/WindowedRows";
import { AdvancedFilterPanel } from "../catalogue/AdvancedFilterPanel";
import { activeConditionCount, EMPTY_FILTER, type AdvancedFilter } from "../catalogue/filter";
import { SalesSyncStatus, useSalesSyncStatus } from "../orders/SalesSyncStatus";
import { ByProductTab } from "./ByProductTab";
import { CopyEmailsButton } from "./CopyEmailsButton";
import { GroupsTab } from "./GroupsTab";
import { MembershipDialog } from "./MembershipDialog";
import { NewsletterDialog } from "./NewsletterDialog";
import {
  CUSTOMER_FIELDS,
  CUSTOMER_FILTER_NOTE,
  FIRST_CONDITION,
  MAX_ROWS,
  VIEWS,
  CustomerIndex,
  allShownSelected,
  customersCsv,
  customersCsvName,
  filterCustomers,
  filtersButtonLabel,
  groupName,
  selectFilteredLabel,
  selectedEmails,
  toggleAllShown,
  type CustomerView,
} from "./rules";
import { SalesCards, useSalesCards } from "./SalesCards";

interface Props {
  profileId: string;
  shippedStateId: number | null;
}

type Tab = "list" | "product" | "groups";

// One empty list for every render before the first load, so that the memos hold.
const NONE: never[] = [];

export function CustomersScreen({ profileId, shippedStateId }: Props) {
  const [tab, setTab] = useState<Tab>("list");
  const [list, setList] = useState<CustomersList | null>(null);
  const [loadedAt, setLoadedAt] = useState<number | null>(null);
  const [membership, setMembership] = useState<number[] | null>(null);
  const [newsletter, setNewsletter] = useState<{ ids: number[]; on: boolean } | null>(null);
  const cards = useSalesCards();

  const load = useAsyncAction(async () => {
    const loaded = await commands.customersList();
    setList(loaded);
    setLoadedAt(Date.now());
  });
  const { run: reload } = load;
  const sync = useSalesSyncStatus(reload);
  const { run: runSync } = sync;
  const refresh = useCallback(async () => {
    await reload();
    await runSync(false);
  }, [reload, runSync]);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  const applied = useCallback(() => void refresh(), [refresh]);
  const rows = list?.items ?? NONE;
  const groups = list?.groups ?? NONE;
  // The dialog's customers, looked up only when it opens: a map of every
  // customer built on each load would cost the list's arrival.
  const membershipRows = useMemo(() => {
    if (!membership) return null;
    const byId = new Map(rows.map((row) => [row.id, row]));
    return membership.flatMap((id) => byId.get(id) ?? []);
  }, [membership, rows]);

  return (
    <div className="customers">
      <div className="customers-bar">
        <div className="seg-mini" role="tablist" aria-label="Clients">
          {(
            [
              ["list", "Clients"],
              ["product", "Clients par produit"],
              ["groups", "Groupes"],
            ] as Array<[Tab, string]>
          ).map(([key, label]) => (
            <button
              key={key}
              type="button"
              role="tab"
              aria-selected={tab === key}
              className={tab === key ? "on" : undefined}
              onClick={() => setTab(key)}
            >
              {label}
            </button>
          ))}
        </div>
        {tab === "list" && (
          <>
            <SalesSyncStatus sync={sync} loading={load.running} cachedAt={list?.cachedAt ?? null} loadedAt={loadedAt} />
            <span className="grow" />
            <button
              type="button"
              className="btn sm"
              disabled={load.running || sync.running}
              onClick={() => void refresh()}
            >
              Actualiser
            </button>
          </>
        )}
      </div>
      {tab === "list" && (
        <ListTab
          list={list}
          loadedAt={loadedAt}
          loadError={load.error}
          syncError={sync.error}
          onOpen={cards.openCustomer}
          onMembership={setMembership}
          onNewsletter={(ids, on) => setNewsletter({ ids, on })}
        />
      )}
      {tab === "product" && (
        <ByProductTab
          groups={groups}
          onOpenCustomer={cards.openCustomer}
          onOpenOrder={cards.openOrder}
          onMembership={setMembership}
        />
      )}
      {tab === "groups" && <GroupsTab customers={rows} onChanged={applied} />}
      {membershipRows && (
        <MembershipDialog
          customers={membershipRows}
          groups={groups}
          onClose={() => setMembership(null)}
          onApplied={applied}
        />
      )}
      {newsletter && (
        <NewsletterDialog
          ids={newsletter.ids}
          on={newsletter.on}
          onClose={() => setNewsletter(null)}
          onApplied={applied}
        />
      )}
      <SalesCards cards={cards} profileId={profileId} shippedStateId={shippedStateId} onChanged={applied} />
    </div>
  );
}

function ListTab(props: {
  list: CustomersList | null;
  loadedAt: number | null;
  loadError: string | null;
  syncError: string | null;
  onOpen: (id: number) => void;
  onMembership: (ids: number[]) => void;
  onNewsletter: (ids: number[], on: boolean) => void;
}) {
  const { list } = props;
  const [search, setSearch] = useState("");
  const [groupId, setGroupId] = useState<number | null>(null);
  const [view, setView] = useState<CustomerView>("all");
  const [advanced, setAdvanced] = useState<AdvancedFilter>(EMPTY_FILTER);
  const [panelOpen, setPanelOpen] = useState(false);
  const [selected, setSelected] = useState<Set<number>>(new Set());
  const [copied, setCopied] = useState<number | null>(null);
  const exporter = useAsyncAction((content: string) => commands.saveExport(customersCsvName(Date.now()), content));
  // The count shows only once the clipboard took the text; a refusal is an error.
  const copy = useAsyncAction(async (emails: string, count: number) => {
    setCopied(null);
    await copyText(emails);
    setCopied(count);
  });

  const rows = list?.items ?? NONE;
  const groups = list?.groups ?? NONE;
  const now = props.loadedAt ?? Date.now();
  const index = useMemo(() => new CustomerIndex(rows), [rows]);
  // The search texts are made while the first rows are read, a slice between
  // frames, not on the first key typed.
  useEffect(() => index.prepareAhead(), [index]);
  const { shown, viewCounts } = useMemo(
    () => filterCustomers(index, { search, groupId, advanced, view }, now),
    [index, search, groupId, advanced, view, now],
  );
  const choices = useMemo(
    () => ({
      groups: groups.map((group) => ({ value: String(group.id), label: group.name })),
      defaultGroup: groups.map((group) => ({ value: String(group.id), label: group.name })),
    }),
    [groups],
  );
  const active = activeConditionCount(advanced);
  const selectedRows = useMemo(() => rows.filter((row) => selected.has(row.id)), [rows, selected]);
  const banner = props.loadError ?? exporter.error ?? props.syncError;
  const selectAll = selectFilteredLabel(shown, selected);

  function toggle(id: number) {
    setCopied(null);
    setSelected((old) => {
      const next = new Set(old);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  }

  function togglePanel() {
    if (!panelOpen && advanced.conditions.length === 0)
      setAdvanced({ conditions: [{ ...FIRST_CONDITION }], any: false });
    setPanelOpen(!panelOpen);
  }

  return (
    <>
      <div className="customers-bar">
        <input
          className="search"
          type="search"
          aria-label="Rechercher"
          placeholder="Nom, e-mail, société, n°…"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        <select
          className="input-sm"
          aria-label="Groupe"
          value={groupId ?? ""}
          onChange={(event) => setGroupId(event.target.value === "" ? null : Number(event.target.value))}
        >
          <option value="">Tous les groupes</option>
          {groups.map((group) => (
            <option key={group.id} value={group.id}>
              {group.name}
            </option>
          ))}
        </select>
        <div className="seg-mini" role="group" aria-label="Vue">
          {VIEWS.map((entry) => (
            <button
              key={entry.view}
              type="button"
              className={view === entry.view ? "on" : undefined}
              aria-pressed={view === entry.view}
              onClick={() => setView(entry.view)}
            >
              {entry.label} <span className="cnt">{formatInteger(viewCounts[entry.view])}</span>
            </button>
          ))}
        </div>
        <button type="button" className={active > 0 ? "btn sm on" : "btn sm"} onClick={togglePanel}>
          {filtersButtonLabel(active)}
        </button>
        {selectAll && (
          <button type="button" className="btn sm" onClick={() => setSelected(new Set(shown.map((row) => row.id)))}>
            {selectAll}
          </button>
        )}
      </div>
      {panelOpen && (
        <AdvancedFilterPanel
          filter={advanced}
          onChange={setAdvanced}
          onClose={() => setPanelOpen(false)}
          fields={CUSTOMER_FIELDS}
          choices={choices}
          note={CUSTOMER_FILTER_NOTE}
        />
      )}
      {banner && (
        <div className="alert err" role="alert" data-testid="customers-error">
          {banner}
        </div>
      )}
      {selected.size > 0 && (
        <div className="selbar" data-testid="selection-bar">
          <b>
            {formatInteger(selected.size)} sélectionné{plural(selected.size)}
          </b>
          <button type="button" className="btn sm" onClick={() => props.onMembership([...selected])}>
            Groupes…
          </button>
          <button type="button" className="btn sm" onClick={() => props.onNewsletter([...selected], true)}>
            Newsletter : activer
          </button>
          <button type="button" className="btn sm" onClick={() => props.onNewsletter([...selected], false)}>
            Newsletter : désactiver
          </button>
          <CopyEmailsButton
            copied={copied}
            disabled={copy.running}
            onCopy={() => void copy.run(selectedEmails(rows, selected), selectedRows.length)}
          />
          {copy.error && <span className="neg small">{copy.error}</span>}
          <button
            type="button"
            className="btn sm"
            disabled={exporter.running}
            onClick={() => void exporter.run(customersCsv(selectedRows, groups))}
          >
            Exporter
          </button>
          <button
            type="button"
            className="btn sm"
            onClick={() => {
              setSelected(new Set());
              setCopied(null);
            }}
          >
            Désélectionner
          </button>
        </div>
      )}
      <CustomersTable
        list={list}
        shown={shown}
        selected={selected}
        onToggle={toggle}
        onToggleAll={() => setSelected(toggleAllShown(shown, selected))}
        onOpen={props.onOpen}
      />
    </>
  );
}

function CustomersTable(props: {
  list: CustomersList | null;
  shown: CustomerRow[];
  selected: Set<number>;
  onToggle: (id: number) => void;
  onToggleAll: () => void;
  onOpen: (id: number) => void;
}) {
  const { list, shown, selected } = props;
  if (!list) return null;
  const rows = shown.slice(0, MAX_ROWS);
  return (
    <div className="table-scroll">
      <table className="t" data-testid="customers-table">
        <thead>
          <tr>
            <th>
              <input
                type="checkbox"
                aria-label="Tout sélectionner"
                checked={allShownSelected(shown, selected)}
                onChange={props.onToggleAll}
              />
            </th>
            <th>Nom</th>
            <th>E-mail</th>
            <th>Groupes</th>
            <th>Newsletter</th>
            <th className="num">Commandes</th>
            <th className="num">CA TTC</th>
            <th>Dernière commande</th>
          </tr>
        </thead>
        <WindowedRows rows={rows}>
          {(row) => {
            const classes = [row.active ? "" : "off", selected.has(row.id) ? "sel" : ""].filter(Boolean).join(" ");
            return (
              <tr
                key={row.id}
                className={classes || undefined}
                data-customer={row.id}
                title="Fiche client"
                onClick={() => props.onOpen(row.id)}
              >
                <td onClick={(event) => event.stopPropagation()}>
                  <input
                    type="checkbox"
                    aria-label={`Sélectionner ${row.email}`}
                    checked={selected.has(row.id)}
                    onChange={() => props.onToggle(row.id)}
                  />
                </td>
                <td>
                  <b>
                    {row.firstname} {row.lastname}
                  </b>
                  {row.company !== "" && ` · ${row.company}`}
                </td>
                <td>{row.email}</td>
                <td>
                  {row.groupIds.map((id) => (
                    <span key={id} className={id === row.defaultGroupId ? "badge b-mute" : "badge b-info"}>
                      {groupName(list.groups, id)}
                    </span>
                  ))}
                </td>
                <td>{row.newsletter ? "Abonné" : "Non"}</td>
                <td className="num">{formatInteger(row.orders)}</td>
                <td className="num">{formatMoney(row.spent)} €</td>
                <td className="mono">{formatLongDate(row.lastOrder)}</td>
              </tr>
            );
          }}
        </WindowedRows>
      </table>
      {shown.length > MAX_ROWS && (
        <div className="muted small">{MAX_ROWS} premiers clients affichés : affinez la recherche.</div>
      )}
      {shown.length === 0 && <div className="empty">Aucun client pour ce filtre.</div>}
    </div>
  );
}
