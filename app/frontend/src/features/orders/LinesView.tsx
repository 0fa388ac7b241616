/**
 * The lines view: the articles of the first shown orders, one row per line
 * grouped by order, with the quantity and amount totals underneath.
 */

import { useEffect, useState } from "react";

import { commands } from "../../api/client";
import type { OrderLine, OrderRow, OrdersList } from "../../api/types";
import { errorText } from "../../errors";
import { formatInteger, formatMoney, formatShortDateTime } from "../../format";
import { MAX_LINE_ORDERS, customerShortName, moneyEuro } from "./rules";
import { StateChip } from "./StateChip";

export function LinesView({ list, shown }: { list: OrdersList | null; shown: OrderRow[] }) {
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
        <span>Σ TTC {moneyEuro(total)}</span>
        {shown.length > MAX_LINE_ORDERS && <span>articles des {MAX_LINE_ORDERS} premières commandes</span>}
      </div>
    </div>
  );
}
