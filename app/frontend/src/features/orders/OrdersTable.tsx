/**
 * The orders table: one row per shown order (up to the display cap), with
 * selection, focus on click, the order card on double click, the customer
 * card from the name and the tracking number edited in place.
 */

import { useEffect, useState } from "react";

import { commands } from "../../api/client";
import type { OrderRow, OrdersList } from "../../api/types";
import { errorText } from "../../errors";
import { formatShortDateTime } from "../../format";
import { LockIcon } from "../../ui/LockIcon";
import { WindowedRows } from "../../ui/WindowedRows";
import { MAX_ROWS, allShownSelected, applyFailure, customerShortName, lockedElsewhere, moneyEuro } from "./rules";
import { StateChip } from "./StateChip";

export function OrdersTable(props: {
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
        <WindowedRows rows={rows}>
          {(order) => {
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
                <td className="num">{moneyEuro(order.totalPaid)}</td>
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
          }}
        </WindowedRows>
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
