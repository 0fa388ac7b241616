/**
 * CustomerCard: one customer as the shop knows it now (figures, orders,
 * groups, newsletter, addresses), read live each time it opens.
 *
 * Props: `customerId`, `states` (order chips), `onClose`, `onOpenOrder`
 * (an order row's click).
 */

import { useEffect, useState } from "react";

import { commands } from "../../api/client";
import type { OrderState } from "../../api/types";
import { formatInteger, formatLongDate, formatMoney, formatShortDateTime } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { Kpi } from "../apply/dialogs/parts";
import { copyText } from "../../state/clipboard";
import { AddressCard } from "../orders/OrderCard";
import { StateChip } from "../orders/StateChip";
import {
  averageBasket,
  birthdayText,
  cardSubtitle,
  cardTitle,
  newsletterText,
  readCustomerDetail,
  type CustomerDetailView,
} from "./customerDetail";

interface Props {
  customerId: number;
  states: OrderState[];
  onClose: () => void;
  onOpenOrder: (orderId: number) => void;
}

const euro = (value: string | number) => `${formatMoney(value)} €`;

export function CustomerCard({ customerId, states, onClose, onOpenOrder }: Props) {
  const [detail, setDetail] = useState<CustomerDetailView | null>(null);
  const load = useAsyncAction(async (id: number) => setDetail(readCustomerDetail(await commands.customerDetail(id))));
  const copy = useAsyncAction((email: string) => copyText(email));
  const { run } = load;

  useEffect(() => {
    setDetail(null);
    void run(customerId);
  }, [run, customerId]);

  const error = load.error ?? copy.error;
  return (
    <div className="veil" onClick={onClose}>
      <div
        className="dlg wide customer-card"
        role="dialog"
        aria-label="Fiche client"
        onClick={(event) => event.stopPropagation()}
      >
        <div className="dlg-head">
          <div className="grow">
            <div className="title">{cardTitle(detail)}</div>
            <div className="muted" data-testid="card-subtitle">
              {cardSubtitle(detail)}
            </div>
          </div>
          <button
            type="button"
            className="btn sm"
            disabled={!detail || detail.email === "" || copy.running}
            onClick={() => detail && void copy.run(detail.email)}
          >
            Copier l'e-mail
          </button>
          <button type="button" className="btn ghost sm" aria-label="Fermer" onClick={onClose}>
            ✕
          </button>
        </div>
        {error && (
          <div className="alert err" role="alert">
            {error}
          </div>
        )}
        {detail && (
          <div className="card-body">
            <div className="card-main">
              <div className="kpis" data-testid="customer-figures">
                <Kpi label="Commandes valides" value={formatInteger(detail.validOrders)} />
                <Kpi label="CA TTC" value={euro(detail.totalSpent)} />
                <Kpi label="Panier moyen" value={`${averageBasket(detail.totalSpent, detail.validOrders)} €`} />
                <Kpi label="Dernière commande" value={formatLongDate(detail.lastOrder)} />
              </div>
              {detail.orders.length === 0 ? (
                <div className="muted">Aucune commande.</div>
              ) : (
                <table className="t" data-testid="customer-orders">
                  <thead>
                    <tr>
                      <th>Commande</th>
                      <th>Date</th>
                      <th>Statut</th>
                      <th className="num">Total TTC</th>
                    </tr>
                  </thead>
                  <tbody>
                    {detail.orders.map((order) => (
                      <tr
                        key={order.id}
                        className={order.valid ? "clickable" : "clickable off"}
                        title="Ouvrir la commande"
                        onClick={() => onOpenOrder(order.id)}
                      >
                        <td className="mono">{order.reference}</td>
                        <td className="mono">{formatShortDateTime(order.date)}</td>
                        <td>
                          <StateChip stateId={order.stateId} states={states} />
                        </td>
                        <td className="num">{euro(order.totalPaid)}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
              {detail.note !== "" && <div className="note">Note : {detail.note}</div>}
            </div>
            <div className="card-side">
              <h3 className="h3">Groupes</h3>
              <div className="chips">
                {detail.groups.map((group) => (
                  <span
                    key={group.id}
                    className={group.id === detail.defaultGroupId ? "badge b-info" : "badge b-mute"}
                    title={group.id === detail.defaultGroupId ? "Groupe par défaut" : undefined}
                  >
                    {group.name}
                  </span>
                ))}
              </div>
              <h3 className="h3">Newsletter</h3>
              <div>{newsletterText(detail.newsletter, detail.optin)}</div>
              {birthdayText(detail.birthday) !== null && <div className="muted">{birthdayText(detail.birthday)}</div>}
              {detail.addresses.map((address, index) => (
                <AddressCard key={index} title={address.alias} address={address} />
              ))}
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
