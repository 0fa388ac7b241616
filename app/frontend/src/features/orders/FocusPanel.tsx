/**
 * The side panel of the focused order: its customer, its lines with their
 * thumbnails and locations, and the buttons to its cards and documents.
 */

import { useEffect, useRef, useState } from "react";

import { commands } from "../../api/client";
import { thumbnailUrl } from "../../api/thumbnails";
import type { OrderLine, OrderRow, OrdersList } from "../../api/types";
import { formatShortDateTime } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { LockIcon } from "../../ui/LockIcon";
import { moneyEuro } from "./rules";
import { StateChip } from "./StateChip";

export function FocusPanel(props: {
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
        {[formatShortDateTime(order.date), moneyEuro(order.totalPaid), order.payment, carrier].join(" · ")}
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
