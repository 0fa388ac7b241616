/**
 * The orders screen: the shop's recent orders from the local sales copy (or
 * live), filtered by state, carrier and queues, with a focus panel, a lines
 * view, inline tracking, the plan and documents dialogs and a CSV export.
 *
 * Props: `profileId` (thumbnails), `shippedStateId` (the plan dialogs' default).
 */

import "./orders.css";

import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { commands } from "../../api/client";
import { thumbnailUrl } from "../../api/thumbnails";
import type { OrderLine, OrderRow, OrdersList } from "../../api/types";
import { errorText } from "../../errors";
import { daysAgoDate, formatInteger, formatMoney, formatShortDateTime } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { LockIcon } from "../../ui/LockIcon";
import { CustomerCard } from "../customers/CustomerCard";
import { DocumentsDialog } from "./DocumentsDialog";
import { OrderCard } from "./OrderCard";
import { OrderStateDialog } from "./OrderStateDialog";
import {
  MAX_LINE_ORDERS,
  MAX_ROWS,
  NO_FILTER,
  PERIODS,
  allShownSelected,
  allStatesLabel,
  applyFailure,
  csvFileName,
  customerShortName,
  filterOrders,
  keepSelectable,
  lockedElsewhere,
  ordersCsv,
  selectionText,
  toggleAllShown,
  trackingStartText,
  type OrderFilter,
  type Queue,
} from "./rules";
import { SalesSyncStatus, useSalesSyncStatus } from "./SalesSyncStatus";
import { StateChip } from "./StateChip";
import { TrackingDialog } from "./TrackingDialog";

interface Props {
  profileId: string;
  shippedStateId: number | null;
}

type OpenDialog = { kind: "state" } | { kind: "tracking"; text: string } | { kind: "documents" } | null;

// One empty list for every render before the first load, so that the memo holds.
const NONE: never[] = [];

const euro = (value: string | number) => `${formatMoney(value)} €`;

export function OrdersScreen({ profileId, shippedStateId }: Props) {
  const [list, setList] = useState<OrdersList | null>(null);
  const [loadedAt, setLoadedAt] = useState<number | null>(null);
  const [days, setDays] = useState(90);
  const [filter, setFilter] = useState<OrderFilter>(NO_FILTER);
  const [view, setView] = useState<"orders" | "lines">("orders");
  const [selected, setSelected] = useState<Set<number>>(new Set());
  const [focused, setFocused] = useState<number | null>(null);
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const [cardId, setCardId] = useState<number | null>(null);
  const [customerId, setCustomerId] = useState<number | null>(null);
  const daysRef = useRef(days);
  daysRef.current = days;

  const load = useAsyncAction(async () => {
    const period = daysRef.current;
    const loaded = await commands.ordersList(period === 0 ? null : daysAgoDate(period));
    setList(loaded);
    setLoadedAt(Date.now());
    setSelected((old) => keepSelectable(old, loaded.items, loaded.station));
  });
  const { run: reload } = load;
  const sync = useSalesSyncStatus(reload);
  const { run: runSync } = sync;
  const exporter = useAsyncAction((content: string) => commands.saveExport(csvFileName(Date.now()), content));

  const refresh = useCallback(async () => {
    await reload();
    await runSync(false);
  }, [reload, runSync]);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  const orders = list?.items ?? NONE;
  const states = list?.states ?? NONE;
  const carriers = list?.carriers ?? NONE;
  const station = list?.station ?? "";
  const now = loadedAt ?? Date.now();
  const filtered = useMemo(
    () => filterOrders(orders, states, carriers, filter, now),
    [orders, states, carriers, filter, now],
  );
  const { shown } = filtered;
  const selectedRows = orders.filter((order) => selected.has(order.id));
  const bannerError = load.error ?? exporter.error ?? sync.error;

  function setPeriod(value: number) {
    daysRef.current = value;
    setDays(value);
    void reload();
  }

  const applied = useCallback(() => void refresh(), [refresh]);

  function toggle(id: number) {
    setSelected((old) => {
      const next = new Set(old);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  }

  function updateTracking(id: number, tracking: string) {
    setList((old) =>
      old ? { ...old, items: old.items.map((order) => (order.id === id ? { ...order, tracking } : order)) } : old,
    );
  }

  const focusOrder = focused === null ? undefined : orders.find((order) => order.id === focused);

  return (
    <div className="orders">
      <div className="orders-bar">
        <SalesSyncStatus sync={sync} loading={load.running} cachedAt={list?.cachedAt ?? null} loadedAt={loadedAt} />
        {list?.cachedAt !== null && list?.cachedAt !== undefined && (
          <select
            aria-label="Période"
            className="input-sm"
            value={days}
            onChange={(event) => setPeriod(Number(event.target.value))}
          >
            {PERIODS.map((period) => (
              <option key={period.days} value={period.days}>
                {period.label}
              </option>
            ))}
          </select>
        )}
        <input
          className="search"
          type="search"
          aria-label="Rechercher"
          placeholder={view === "orders" ? "N°, client, e-mail, suivi…" : "N°, client…"}
          value={filter.search}
          onChange={(event) => setFilter({ ...filter, search: event.target.value })}
        />
        <div className="seg-mini" role="group" aria-label="Vue">
          <button type="button" className={view === "orders" ? "on" : undefined} onClick={() => setView("orders")}>
            Commandes
          </button>
          <button type="button" className={view === "lines" ? "on" : undefined} onClick={() => setView("lines")}>
            Articles
          </button>
        </div>
        <span className="grow" />
        <button
          type="button"
          className="btn sm"
          title="Factures, BL, avoirs d'une période ou de la sélection"
          onClick={() => setDialog({ kind: "documents" })}
        >
          Documents…
        </button>
        <button type="button" className="btn sm" disabled={load.running || sync.running} onClick={() => void refresh()}>
          Actualiser
        </button>
      </div>
      {bannerError && (
        <div className="alert err" role="alert" data-testid="orders-error">
          {bannerError}
        </div>
      )}
      <div className="orders-body">
        <FilterColumn filtered={filtered} filter={filter} days={days} onFilter={setFilter} />
        <div className="orders-main">
          {view === "orders" ? (
            <>
              {selected.size > 0 && (
                <div className="selbar" data-testid="selection-bar">
                  <b>{selectionText(selectedRows)}</b>
                  <button type="button" className="btn sm" onClick={() => setDialog({ kind: "state" })}>
                    Statut…
                  </button>
                  <button
                    type="button"
                    className="btn sm"
                    onClick={() => setDialog({ kind: "tracking", text: trackingStartText(selectedRows) })}
                  >
                    Suivi…
                  </button>
                  <button type="button" className="btn sm" onClick={() => setDialog({ kind: "documents" })}>
                    Imprimer BL / factures
                  </button>
                  <button
                    type="button"
                    className="btn sm"
                    onClick={() => void exporter.run(ordersCsv(selectedRows, states, carriers))}
                  >
                    Exporter
                  </button>
                  <button type="button" className="btn sm" onClick={() => setSelected(new Set())}>
                    Désélectionner
                  </button>
                </div>
              )}
              <OrdersTable
                list={list}
                shown={shown}
                selected={selected}
                focused={focused}
                onToggle={toggle}
                onToggleAll={() => setSelected(toggleAllShown(shown, selected, station))}
                onFocus={setFocused}
                onOpen={setCardId}
                onOpenCustomer={setCustomerId}
                onTracking={updateTracking}
              />
            </>
          ) : (
            <LinesView list={list} shown={shown} />
          )}
        </div>
        {view === "orders" && focusOrder && list && (
          <FocusPanel
            order={focusOrder}
            list={list}
            profileId={profileId}
            onClose={() => setFocused(null)}
            onOpen={setCardId}
            onOpenCustomer={setCustomerId}
          />
        )}
      </div>
      {dialog?.kind === "state" && (
        <OrderStateDialog
          ids={selectedRows.map((order) => order.id)}
          states={states}
          shippedStateId={shippedStateId}
          onClose={() => setDialog(null)}
          onApplied={applied}
          onTracking={() => setDialog({ kind: "tracking", text: trackingStartText(selectedRows) })}
        />
      )}
      {dialog?.kind === "tracking" && (
        <TrackingDialog
          states={states}
          shippedStateId={shippedStateId}
          initialText={dialog.text}
          onClose={() => setDialog(null)}
          onApplied={applied}
        />
      )}
      {dialog?.kind === "documents" && <DocumentsDialog orders={selectedRows} onClose={() => setDialog(null)} />}
      {cardId !== null && (
        <OrderCard
          orderId={cardId}
          profileId={profileId}
          states={states}
          shippedStateId={shippedStateId}
          onClose={() => setCardId(null)}
          onChanged={applied}
        />
      )}
      {customerId !== null && (
        <CustomerCard
          customerId={customerId}
          states={states}
          onClose={() => setCustomerId(null)}
          onOpenOrder={(id) => {
            setCustomerId(null);
            setCardId(id);
          }}
        />
      )}
    </div>
  );
}

function FilterColumn(props: {
  filtered: ReturnType<typeof filterOrders>;
  filter: OrderFilter;
  days: number;
  onFilter: (filter: OrderFilter) => void;
}) {
  const { filtered, filter, onFilter } = props;
  const queues: Array<[Queue, string]> = [
    ["noTracking", "Expédiées sans suivi"],
    ["unpaid", "Paiement en attente > 3 j"],
  ];
  return (
    <nav className="orders-filters" aria-label="Filtres">
      <div className="lbl">Statuts</div>
      <button
        type="button"
        className={filter.stateId === null ? "fentry on" : "fentry"}
        onClick={() => onFilter({ ...filter, stateId: null })}
      >
        <span>{allStatesLabel(props.days)}</span>
        <span className="count">{formatInteger(filtered.all)}</span>
      </button>
      {filtered.stateCounts.map(({ state, count }) => (
        <button
          key={state.id}
          type="button"
          className={filter.stateId === state.id ? "fentry on" : "fentry"}
          onClick={() => onFilter({ ...filter, stateId: state.id })}
        >
          <StateChip stateId={state.id} states={[state]} />
          <span className="count">{formatInteger(count)}</span>
        </button>
      ))}
      <div className="lbl">À traiter</div>
      {queues.map(([queue, label]) => {
        const count = filtered.queueCounts[queue];
        return (
          <button
            key={queue}
            type="button"
            className={`fentry${filter.queue === queue ? " on" : ""}${count > 0 ? " warn" : ""}`}
            aria-pressed={filter.queue === queue}
            onClick={() => onFilter({ ...filter, queue: filter.queue === queue ? null : queue })}
          >
            <span>{label}</span>
            <span className="count">{formatInteger(count)}</span>
          </button>
        );
      })}
      <div className="lbl">Transporteurs</div>
      <button
        type="button"
        className={filter.carrierId === null ? "fentry on" : "fentry"}
        onClick={() => onFilter({ ...filter, carrierId: null })}
      >
        <span>Tous</span>
      </button>
      {filtered.carrierCounts.map(({ carrier, count }) => (
        <button
          key={carrier.id}
          type="button"
          className={filter.carrierId === carrier.id ? "fentry on" : "fentry"}
          onClick={() => onFilter({ ...filter, carrierId: carrier.id })}
        >
          <span>{carrier.name}</span>
          <span className="count">{formatInteger(count)}</span>
        </button>
      ))}
    </nav>
  );
}

function OrdersTable(props: {
  list: OrdersList | null;
  shown: OrderRow[];
  selected: Set<number>;
  focused: number | null;
  onToggle: (id: number) => void;
  onToggleAll: () => void;
  onFocus: (id: number) => void;
  onOpen: (id: number) => void;
  onOpenCustomer: (id: number) => void;
  onTracking: (id: number, tracking: string) => void;
}) {
  const { list, shown, selected } = props;
  if (!list) return null;
  const station = list.station;
  const carriers = new Map(list.carriers.map((carrier) => [carrier.id, carrier.name]));
  const rows = shown.slice(0, MAX_ROWS);
  return (
    <div className="table-scroll">
      <table className="t otable" data-testid="orders-table">
        <thead>
          <tr>
            <th>
              <input
                type="checkbox"
                aria-label="Tout sélectionner"
                checked={allShownSelected(shown, selected, station)}
                onChange={props.onToggleAll}
              />
            </th>
            <th>N°</th>
            <th>Date</th>
            <th>Client</th>
            <th className="num">Art.</th>
            <th className="num">Total TTC</th>
            <th>Statut</th>
            <th>Transporteur</th>
            <th>Suivi</th>
            <th>Préparation</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((order) => {
            const locked = lockedElsewhere(order, station);
            const classes = [
              locked ? "off" : "",
              selected.has(order.id) ? "sel" : "",
              props.focused === order.id ? "focused" : "",
            ]
              .filter(Boolean)
              .join(" ");
            return (
              <tr
                key={order.id}
                className={classes || undefined}
                data-order={order.id}
                title="Clic : articles · double-clic : fiche commande"
                onClick={() => props.onFocus(order.id)}
                onDoubleClick={() => props.onOpen(order.id)}
              >
                <td onClick={(event) => event.stopPropagation()} onDoubleClick={(event) => event.stopPropagation()}>
                  <input
                    type="checkbox"
                    aria-label={`Sélectionner ${order.reference}`}
                    disabled={locked}
                    checked={selected.has(order.id)}
                    onChange={() => props.onToggle(order.id)}
                  />
                </td>
                <td onClick={(event) => event.stopPropagation()} onDoubleClick={(event) => event.stopPropagation()}>
                  <button type="button" className="linkish mono" onClick={() => props.onOpen(order.id)}>
                    {order.reference}
                  </button>
                </td>
                <td>{formatShortDateTime(order.date)}</td>
                <td onClick={(event) => event.stopPropagation()} onDoubleClick={(event) => event.stopPropagation()}>
                  <button
                    type="button"
                    className="linkish"
                    title="Fiche client"
                    onClick={() => props.onOpenCustomer(order.customerId)}
                  >
                    {customerShortName(order)}
                  </button>
                </td>
                <td className="num">{order.items}</td>
                <td className="num">{euro(order.totalPaid)}</td>
                <td>
                  <StateChip stateId={order.stateId} states={list.states} />
                </td>
                <td>{carriers.get(order.carrierId) ?? "—"}</td>
                <td onClick={(event) => event.stopPropagation()} onDoubleClick={(event) => event.stopPropagation()}>
                  <TrackingCell order={order} disabled={locked} onSaved={props.onTracking} />
                </td>
                <td>
                  {order.lockedBy && (
                    <span className="badge b-warn">
                      <LockIcon /> Verrou · {order.lockedBy}
                    </span>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {shown.length > MAX_ROWS && (
        <div className="muted small">{MAX_ROWS} premières commandes affichées : affinez le filtre.</div>
      )}
      {shown.length === 0 && <div className="empty">Aucune commande pour ce filtre.</div>}
    </div>
  );
}

function TrackingCell({
  order,
  disabled,
  onSaved,
}: {
  order: OrderRow;
  disabled: boolean;
  onSaved: (id: number, tracking: string) => void;
}) {
  const [text, setText] = useState(order.tracking);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => setText(order.tracking), [order.tracking]);

  async function save() {
    const wanted = text.trim();
    if (wanted === order.tracking) return;
    setSaving(true);
    setError(null);
    try {
      const planId = await commands.orderTrackingPlan(order.id, wanted);
      const result = await commands.bulkApply(planId);
      const failure = applyFailure(result, "non enregistré");
      if (failure !== null) setError(failure);
      else onSaved(order.id, wanted);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  }

  return (
    <span className="track-cell">
      <input
        className={error ? "input-sm mono bad" : "input-sm mono"}
        aria-label={`Suivi ${order.reference}`}
        placeholder="—"
        title={error ?? undefined}
        value={text}
        disabled={saving || disabled}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") event.currentTarget.blur();
          if (event.key === "Escape") {
            setText(order.tracking);
            // Restored before leaving, so the blur saves nothing.
            event.currentTarget.value = order.tracking;
            event.currentTarget.dataset.escaped = "1";
            event.currentTarget.blur();
          }
        }}
        onBlur={(event) => {
          if (event.currentTarget.dataset.escaped === "1") {
            delete event.currentTarget.dataset.escaped;
            return;
          }
          void save();
        }}
      />
      {saving && <span className="spinner" aria-hidden="true" />}
    </span>
  );
}

function FocusPanel(props: {
  order: OrderRow;
  list: OrdersList;
  profileId: string;
  onClose: () => void;
  onOpen: (id: number) => void;
  onOpenCustomer: (customerId: number) => void;
}) {
  const { order, list } = props;
  const cache = useRef(new Map<number, OrderLine[]>());
  const [lines, setLines] = useState<OrderLine[] | null>(cache.current.get(order.id) ?? null);
  const pdf = useAsyncAction((kind: string) => commands.ordersPdf([order.id], kind, "open"));

  useEffect(() => {
    let live = true;
    const known = cache.current.get(order.id);
    setLines(known ?? null);
    if (known) return;
    commands.orderLines([order.id]).then(
      (answer) => {
        cache.current.set(order.id, answer);
        if (live) setLines(answer);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [order.id]);

  const carrier = list.carriers.find((entry) => entry.id === order.carrierId)?.name ?? "—";
  return (
    <aside className="focus-panel" data-testid="focus-panel">
      <div className="focus-head">
        <button type="button" className="linkish mono" onClick={() => props.onOpen(order.id)}>
          {order.reference}
        </button>
        <StateChip stateId={order.stateId} states={list.states} />
        <span className="grow" />
        <button type="button" className="btn ghost sm" aria-label="Fermer le panneau" onClick={props.onClose}>
          ✕
        </button>
      </div>
      <div>
        <button
          type="button"
          className="linkish"
          title="Fiche client"
          onClick={() => props.onOpenCustomer(order.customerId)}
        >
          {order.firstname} {order.lastname}
        </button>
      </div>
      <div className="muted small">
        {[formatShortDateTime(order.date), euro(order.totalPaid), order.payment, carrier].join(" · ")}
      </div>
      {order.lockedBy && (
        <span className="badge b-warn">
          <LockIcon /> Préparation sur {order.lockedBy}
        </span>
      )}
      <div className="lbl">Articles ({order.items})</div>
      {pdf.error && (
        <div className="alert err" role="alert">
          {pdf.error}
        </div>
      )}
      {lines === null ? (
        <div className="muted">Chargement…</div>
      ) : (
        lines.map((line, index) => (
          <div key={index} className="focus-line">
            {line.imageId ? (
              <img className="thumb" alt="" src={thumbnailUrl(props.profileId, line.imageId)} />
            ) : (
              <span className="thumb" />
            )}
            <div className="grow">
              <div>{line.name}</div>
              <div className="muted small mono">
                {line.reference}
                {line.location !== "" && ` · ${line.location}`}
                {line.stock < 0 && <span className="neg"> · stock {line.stock}</span>}
              </div>
            </div>
            <b>×{line.quantity}</b>
          </div>
        ))
      )}
      <div className="focus-buttons">
        <button type="button" className="btn sm" onClick={() => props.onOpen(order.id)}>
          Fiche commande
        </button>
        <button type="button" className="btn sm" onClick={() => props.onOpenCustomer(order.customerId)}>
          Fiche client
        </button>
        <button
          type="button"
          className="btn sm"
          disabled={!order.hasDelivery || pdf.running}
          onClick={() => void pdf.run("delivery")}
        >
          BL
        </button>
        <button
          type="button"
          className="btn sm"
          disabled={!order.hasInvoice || pdf.running}
          onClick={() => void pdf.run("invoice")}
        >
          Facture
        </button>
      </div>
    </aside>
  );
}

function LinesView({ list, shown }: { list: OrdersList | null; shown: OrderRow[] }) {
  const [lines, setLines] = useState<OrderLine[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const asked = shown.slice(0, MAX_LINE_ORDERS);
  const key = asked.map((order) => order.id).join(",");

  useEffect(() => {
    let live = true;
    setLines(null);
    setError(null);
    const ids = key === "" ? [] : key.split(",").map(Number);
    commands.orderLines(ids).then(
      (answer) => live && setLines(answer),
      (failure) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, [key]);

  if (!list) return null;
  const byId = new Map(shown.map((order) => [order.id, order]));
  const listed = (lines ?? []).filter((line) => byId.has(line.orderId));
  const orderCount = new Set(listed.map((line) => line.orderId)).size;
  const quantity = listed.reduce((sum, line) => sum + line.quantity, 0);
  const total = listed.reduce((sum, line) => sum + line.quantity * Number(line.unitPrice), 0);
  let group = -1;
  return (
    <div className="table-scroll">
      {error && (
        <div className="alert err" role="alert">
          {error}
        </div>
      )}
      {lines === null && error === null && <div className="muted">Chargement des articles…</div>}
      <table className="t" data-testid="lines-table">
        <thead>
          <tr>
            <th>Commande</th>
            <th>Date</th>
            <th>Client</th>
            <th>Statut</th>
            <th>Référence</th>
            <th>Produit</th>
            <th className="num">Qté</th>
            <th className="num">Prix TTC</th>
            <th>Empl.</th>
          </tr>
        </thead>
        <tbody>
          {listed.map((line, index) => {
            const order = byId.get(line.orderId)!;
            const first = index === 0 || listed[index - 1].orderId !== line.orderId;
            if (first) group += 1;
            const dim = first ? undefined : "muted";
            return (
              <tr key={index} className={group % 2 === 1 ? "alt" : undefined}>
                <td className={dim}>{order.reference}</td>
                <td className={dim}>{formatShortDateTime(order.date)}</td>
                <td className={dim}>{customerShortName(order)}</td>
                <td>{first && <StateChip stateId={order.stateId} states={list.states} />}</td>
                <td className="mono">{line.reference}</td>
                <td className="ellipsis">{line.name}</td>
                <td className="num">{line.quantity}</td>
                <td className="num">{formatMoney(line.unitPrice)}</td>
                <td>{line.location === "" ? "—" : line.location}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <div className="lines-foot muted small" data-testid="lines-foot">
        <span>
          {orderCount} commandes · {listed.length} lignes
        </span>
        <span>Σ quantités {formatInteger(quantity)}</span>
        <span>Σ TTC {euro(total)}</span>
        {shown.length > MAX_LINE_ORDERS && <span>articles des {MAX_LINE_ORDERS} premières commandes</span>}
      </div>
    </div>
  );
}
