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
import type { OrdersList } from "../../api/types";
import { daysAgoDate } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { CustomerCard } from "../customers/CustomerCard";
import { DocumentsDialog } from "./DocumentsDialog";
import { FilterColumn } from "./FilterColumn";
import { FocusPanel } from "./FocusPanel";
import { LinesView } from "./LinesView";
import { OrderCard } from "./OrderCard";
import { OrdersTable } from "./OrdersTable";
import { OrderStateDialog } from "./OrderStateDialog";
import {
  NO_FILTER,
  OrderIndex,
  PERIODS,
  csvFileName,
  filterOrders,
  keepSelectable,
  ordersCsv,
  selectionText,
  toggleAllShown,
  trackingStartText,
  type OrderFilter,
} from "./rules";
import { SalesSyncStatus, useSalesSyncStatus } from "./SalesSyncStatus";
import { TrackingDialog } from "./TrackingDialog";

interface Props {
  profileId: string;
  shippedStateId: number | null;
}

type OpenDialog = { kind: "state" } | { kind: "tracking"; text: string } | { kind: "documents" } | null;

// One empty list for every render before the first load, so that the memo holds.
const NONE: never[] = [];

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
  const index = useMemo(() => new OrderIndex(orders, states, carriers, now), [orders, states, carriers, now]);
  const filtered = useMemo(() => filterOrders(index, filter), [index, filter]);
  // The search's texts are made while the merchant reads the rows, ready for the first key.
  useEffect(() => index.prepareAhead(), [index]);

  const { shown } = filtered;
  const selectedRows = useMemo(() => orders.filter((order) => selected.has(order.id)), [orders, selected]);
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
