/**
 * OrderCard: one order as the shop knows it now, read live on opening and on
 * "Actualiser", with its state and tracking dialogs and its PDFs.
 *
 * Props: `orderId`, `profileId` (thumbnails), `states` (chips), `shippedStateId`
 * (the plan dialogs' default), `onClose`, `onChanged` (after an applied plan).
 */

import { useCallback, useEffect, useState } from "react";

import { commands } from "../../api/client";
import { thumbnailUrl } from "../../api/thumbnails";
import type { OrderState } from "../../api/types";
import { formatMoney, formatShortDateTime } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { LockIcon } from "../../ui/LockIcon";
import { OrderStateDialog } from "./OrderStateDialog";
import {
  DOCUMENT_LABELS,
  customerLine,
  positive,
  readOrderDetail,
  type DetailAddress,
  type OrderDetailView,
} from "./orderDetail";
import { StateChip } from "./StateChip";
import { TrackingDialog } from "./TrackingDialog";

interface Props {
  orderId: number;
  profileId: string;
  states: OrderState[];
  shippedStateId: number | null;
  onClose: () => void;
  onChanged: () => void;
}

const euro = (value: string | number) => `${formatMoney(value)} €`;

export function OrderCard({ orderId, profileId, states, shippedStateId, onClose, onChanged }: Props) {
  const [detail, setDetail] = useState<OrderDetailView | null>(null);
  const [sub, setSub] = useState<"state" | "tracking" | null>(null);
  const load = useAsyncAction(async () => setDetail(readOrderDetail(await commands.orderDetail(orderId))));
  const pdf = useAsyncAction((kind: string) => commands.ordersPdf([orderId], kind, "open"));
  const { run: reload } = load;

  useEffect(() => {
    void reload();
  }, [reload, orderId]);

  const applied = useCallback(() => {
    void reload();
    onChanged();
  }, [reload, onChanged]);

  const order = detail?.order;
  const lockedElsewhere = order !== undefined && order.lockedBy !== "" && order.lockedBy !== detail?.station;
  const actionsOff = !detail || lockedElsewhere;

  // The sub-dialogs sit beside the card's veil, not inside it: a click in
  // them would otherwise reach the veil and close the card.
  return (
    <>
      <div className="veil" onClick={onClose}>
        <div
          className="dlg wide order-card"
          role="dialog"
          aria-label="Fiche commande"
          onClick={(event) => event.stopPropagation()}
        >
          <div className="dlg-head">
            <div className="grow">
              <div className="title">
                Commande {order ? order.reference : "…"}{" "}
                {order && <StateChip stateId={order.stateId} states={states} />}
              </div>
              <div className="muted" data-testid="card-subtitle">
                {order ? (
                  <>
                    {`n° ${order.id} · ${formatShortDateTime(order.date)} · ${formatMoney(order.totalPaid)} € TTC · ${order.payment}`}
                    {order.lockedBy && (
                      <>
                        {" · "}
                        <LockIcon /> en préparation sur {order.lockedBy}
                      </>
                    )}
                  </>
                ) : (
                  "Chargement…"
                )}
              </div>
            </div>
            <button type="button" className="btn sm" disabled={actionsOff} onClick={() => setSub("state")}>
              Statut…
            </button>
            <button type="button" className="btn sm" disabled={actionsOff} onClick={() => setSub("tracking")}>
              Suivi…
            </button>
            <button type="button" className="btn sm" disabled={load.running} onClick={() => void reload()}>
              Actualiser
            </button>
            <button type="button" className="btn ghost sm" aria-label="Fermer" onClick={onClose}>
              ✕
            </button>
          </div>
          {load.error && (
            <div className="alert err" role="alert">
              {load.error}
            </div>
          )}
          {pdf.error && (
            <div className="alert err" role="alert">
              {pdf.error}
            </div>
          )}
          {detail && (
            <div className="card-body">
              <div className="card-main">
                <Articles detail={detail} profileId={profileId} />
                <Totals detail={detail} />
                <h3 className="h3">Paiements</h3>
                {detail.payments.length === 0 ? (
                  <div className="muted">Aucun paiement enregistré</div>
                ) : (
                  detail.payments.map((payment, index) => (
                    <div key={index} className="card-row">
                      <span>
                        {payment.method}
                        {payment.transactionId !== "" && ` · ${payment.transactionId}`}
                      </span>
                      <span className="muted">{formatShortDateTime(payment.date)}</span>
                      <span className="num">{euro(payment.amount)}</span>
                    </div>
                  ))
                )}
                <h3 className="h3">Historique</h3>
                {detail.history.map((entry, index) => (
                  <div key={index} className="card-row">
                    <StateChip stateId={entry.stateId} states={states} />
                    <span>{entry.employee}</span>
                    <span className="muted">{formatShortDateTime(entry.date)}</span>
                  </div>
                ))}
                <h3 className="h3">Messages</h3>
                {detail.messages.length === 0 ? (
                  <div className="muted">Aucun message</div>
                ) : (
                  detail.messages.map((message, index) => (
                    <div key={index} className={message.employee !== "" ? "card-msg staff" : "card-msg"}>
                      <div className="muted small">
                        {message.from} · {formatShortDateTime(message.date)}
                        {message.private && " · privé"}
                      </div>
                      <div>{message.text}</div>
                    </div>
                  ))
                )}
                {detail.note !== "" && <div className="note">Note interne : {detail.note}</div>}
              </div>
              <div className="card-side">
                <h3 className="h3">Client</h3>
                <div>
                  {order!.firstname} {order!.lastname}
                </div>
                <div className="muted">{order!.email}</div>
                <div className="muted small">{customerLine(detail.customerOrders, detail.customerSince)}</div>
                <AddressCard title="Livraison" address={detail.delivery} />
                <AddressCard title="Facturation" address={detail.invoice} />
                <h3 className="h3">Transport</h3>
                <div>{detail.carrier === "" ? "—" : detail.carrier}</div>
                <div className="mono">{order!.tracking === "" ? "Pas de suivi" : order!.tracking}</div>
                <h3 className="h3">Documents</h3>
                {detail.documents.length === 0 ? (
                  <div className="muted small">Aucun document (facture et BL créés selon le statut)</div>
                ) : (
                  detail.documents.map((document, index) => (
                    <div key={index} className="card-row">
                      <span>{DOCUMENT_LABELS[document.type] ?? document.type}</span>
                      <span className="mono">{document.number}</span>
                      {document.amount !== "" && <span className="num">{euro(document.amount)}</span>}
                      <button
                        type="button"
                        className="btn sm"
                        disabled={pdf.running}
                        onClick={() => void pdf.run(document.type)}
                      >
                        PDF
                      </button>
                    </div>
                  ))
                )}
              </div>
            </div>
          )}
        </div>
      </div>
      {sub === "state" && order && (
        <OrderStateDialog
          ids={[order.id]}
          states={states}
          shippedStateId={shippedStateId}
          onClose={() => setSub(null)}
          onApplied={applied}
          onTracking={() => setSub("tracking")}
        />
      )}
      {sub === "tracking" && order && (
        <TrackingDialog
          states={states}
          shippedStateId={shippedStateId}
          initialText={`${order.reference}\t${order.tracking}`}
          onClose={() => setSub(null)}
          onApplied={applied}
        />
      )}
    </>
  );
}

function Articles({ detail, profileId }: { detail: OrderDetailView; profileId: string }) {
  return (
    <div className="table-scroll">
      <table className="t" data-testid="card-lines">
        <thead>
          <tr>
            <th />
            <th>Référence</th>
            <th>Produit</th>
            <th>EAN</th>
            <th>Empl.</th>
            <th className="num">Stock</th>
            <th className="num">Qté</th>
            <th className="num">PU TTC</th>
            <th className="num">Total TTC</th>
          </tr>
        </thead>
        <tbody>
          {detail.lines.map((line, index) => (
            <tr key={index}>
              <td>
                {line.imageId > 0 && <img className="thumb" alt="" src={thumbnailUrl(profileId, line.imageId)} />}
              </td>
              <td className="mono">{line.reference}</td>
              <td className="ellipsis">{line.name}</td>
              <td className="mono">{line.ean13}</td>
              <td>{line.location === "" ? "—" : line.location}</td>
              <td className={line.stock < 0 ? "num neg" : "num"}>{line.stock}</td>
              <td className="num">
                <b>{line.quantity}</b>
              </td>
              <td className="num">{formatMoney(line.unitPrice)}</td>
              <td className="num">{formatMoney(line.quantity * Number(line.unitPrice))}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function Totals({ detail }: { detail: OrderDetailView }) {
  const { totals } = detail;
  const rows: Array<[string, string, string?]> = [["Produits TTC", euro(totals.products)]];
  if (positive(totals.discounts)) rows.push(["Réductions", `−${euro(totals.discounts)}`]);
  rows.push(["Livraison", euro(totals.shipping)]);
  if (positive(totals.wrapping)) rows.push(["Emballage cadeau", euro(totals.wrapping)]);
  rows.push(["Total HT", euro(totals.paidTaxExcl)], ["Total TTC", euro(totals.paid), "strong"]);
  const short = Number(totals.paidReal) < Number(totals.paid);
  rows.push(["Payé", euro(totals.paidReal), short ? "warn" : undefined]);
  return (
    <div className="kv card-totals" data-testid="card-totals">
      {rows.map(([label, value, look]) => (
        <FragmentRow key={label} label={label} value={value} look={look} />
      ))}
    </div>
  );
}

function FragmentRow({ label, value, look }: { label: string; value: string; look?: string }) {
  return (
    <>
      <span>{label}</span>
      <span className={look === "strong" ? "num strong" : look === "warn" ? "num warn-text" : "num"}>{value}</span>
    </>
  );
}

export function AddressCard({ title, address }: { title: string; address: DetailAddress | null }) {
  if (!address) return null;
  return (
    <div className="addr">
      <h3 className="h3">{title}</h3>
      <div>{address.name}</div>
      {address.company !== "" && <div>{address.company}</div>}
      {address.lines.map((line, index) => (
        <div key={index}>{line}</div>
      ))}
      {address.phone !== "" && <div>{address.phone}</div>}
      {address.vatNumber !== "" && <div>TVA {address.vatNumber}</div>}
    </div>
  );
}
