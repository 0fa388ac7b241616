/**
 * The cart-rules tab: the shop's discount codes, the orders and carts that
 * used one code (with its e-mails and a CSV), and the purge of the codes that
 * ended unused.
 *
 * Props: `profileId`, `shippedStateId` (the order card's).
 */

import { useCallback, useEffect, useState } from "react";

import { commands } from "../../api/client";
import { formatInteger, formatMoney, formatShortDateTime } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { copyText } from "../../state/clipboard";
import { CopyEmailsButton } from "../customers/CopyEmailsButton";
import { SalesCards, useSalesCards } from "../customers/SalesCards";
import { StateChip } from "../orders/StateChip";
import {
  cartsTabLabel,
  hasCustomer,
  isOrdered,
  isPurgeCandidate,
  localNowText,
  matchesRuleSearch,
  ordersTabLabel,
  purgeButtonLabel,
  ruleReductionText,
  usageCsv,
  usageCsvName,
  usageEmails,
  usageTail,
  validityDate,
  type CartRule,
  type CartRuleUsage,
} from "./cartRules";
import { PurgeDialog } from "./PurgeDialog";

const euro = (value: string) => `${formatMoney(value)} €`;
const NO_CHANGE = () => {};

export function CartRulesTab({ profileId, shippedStateId }: { profileId: string; shippedStateId: number | null }) {
  const [rules, setRules] = useState<CartRule[] | null>(null);
  const [search, setSearch] = useState("");
  const [chosen, setChosen] = useState<CartRule | null>(null);
  const [usage, setUsage] = useState<CartRuleUsage | null>(null);
  const [usageTab, setUsageTab] = useState<"orders" | "carts">("orders");
  const [copied, setCopied] = useState<number | null>(null);
  const [purging, setPurging] = useState(false);
  const cards = useSalesCards();

  const load = useAsyncAction(async () => {
    const answer = (await commands.cartRules()) as { items?: CartRule[] };
    setRules(answer.items ?? []);
  });
  const { run: reload } = load;
  useEffect(() => {
    void reload();
  }, [reload]);

  const usageLoad = useAsyncAction(async (id: number) => setUsage((await commands.cartRuleUsage(id)) as CartRuleUsage));
  const { run: runUsage } = usageLoad;
  const exporter = useAsyncAction((name: string, content: string) => commands.saveExport(name, content));
  // The count shows only once the clipboard took the e-mails; a refusal is an error.
  const copy = useAsyncAction(async (emails: string[]) => {
    await copyText(emails.join(", "));
    setCopied(emails.length);
  });

  const { loadStates } = cards;
  const { clearError: clearCopyError } = copy;
  const choose = useCallback(
    (rule: CartRule) => {
      setChosen(rule);
      setUsage(null);
      setCopied(null);
      clearCopyError();
      loadStates();
      void runUsage(rule.id);
    },
    [loadStates, runUsage, clearCopyError],
  );

  const nowLocal = localNowText();
  const all = rules ?? [];
  const shown = all.filter((rule) => matchesRuleSearch(rule, search));
  const candidates = all.filter((rule) => isPurgeCandidate(rule, nowLocal)).length;
  const emails = usage ? usageEmails(usage) : [];
  const usageError = usageLoad.error ?? exporter.error ?? copy.error;

  return (
    <div className="cart-rules">
      <section className="card" aria-label="Codes promo">
        <div className="promos-bar">
          <input
            className="search"
            type="search"
            aria-label="Rechercher un code"
            placeholder="Code ou nom…"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <span className="grow" />
          <button
            type="button"
            className="btn sm danger"
            title="Codes dont la validité est terminée et jamais utilisés dans une commande"
            disabled={candidates === 0}
            onClick={() => setPurging(true)}
          >
            {purgeButtonLabel(candidates)}
          </button>
          <button type="button" className="btn sm" disabled={load.running} onClick={() => void reload()}>
            Actualiser
          </button>
        </div>
        {load.error && (
          <div className="alert err" role="alert">
            {load.error}
          </div>
        )}
        <div className="table-scroll">
          <table className="t" data-testid="cart-rules">
            <thead>
              <tr>
                <th>Code</th>
                <th>Nom</th>
                <th>Réduction</th>
                <th>Validité</th>
                <th className="num">Commandes</th>
                <th className="num">Paniers</th>
                <th className="num">Remises</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((rule) => {
                const classes = [rule.active ? "" : "off", chosen?.id === rule.id ? "sel" : ""].filter(Boolean);
                return (
                  <tr
                    key={rule.id}
                    data-rule={rule.id}
                    className={classes.join(" ") || undefined}
                    onClick={() => choose(rule)}
                  >
                    <td className="mono">
                      {rule.code !== "" ? <b>{rule.code}</b> : <i className="muted">(automatique)</i>}
                    </td>
                    <td>{rule.name}</td>
                    <td>{ruleReductionText(rule)}</td>
                    <td className="mono">
                      {validityDate(rule.from)} → {validityDate(rule.to)}
                    </td>
                    <td className="num">{formatInteger(rule.orders)}</td>
                    <td className="num">{formatInteger(rule.carts)}</td>
                    <td className="num">{euro(rule.discountTotal)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          {rules && shown.length === 0 && <div className="empty">Aucun code promo.</div>}
        </div>
      </section>
      {chosen && (
        <section className="card" aria-label="Utilisation du code" data-testid="usage">
          <div className="promos-bar">
            <span>
              <b>{chosen.code !== "" ? chosen.code : chosen.name}</b> {ruleReductionText(chosen)}
              {usageTail(chosen)}
            </span>
            <span className="grow" />
            <CopyEmailsButton
              copied={copied}
              disabled={emails.length === 0 || copy.running}
              onCopy={() => void copy.run(emails)}
            />
            <button
              type="button"
              className="btn sm"
              disabled={!usage || exporter.running}
              onClick={() => usage && void exporter.run(usageCsvName(chosen), usageCsv(usage))}
            >
              Exporter CSV
            </button>
          </div>
          {usageError && (
            <div className="alert err" role="alert">
              {usageError}
            </div>
          )}
          <div className="seg-mini" role="tablist" aria-label="Utilisation">
            <button
              type="button"
              role="tab"
              aria-selected={usageTab === "orders"}
              className={usageTab === "orders" ? "on" : undefined}
              onClick={() => setUsageTab("orders")}
            >
              {ordersTabLabel(usage)}
            </button>
            <button
              type="button"
              role="tab"
              aria-selected={usageTab === "carts"}
              className={usageTab === "carts" ? "on" : undefined}
              onClick={() => setUsageTab("carts")}
            >
              {cartsTabLabel(usage)}
            </button>
          </div>
          {usage && usageTab === "orders" && (
            <UsageOrders
              usage={usage}
              states={cards.states}
              onOrder={cards.openOrder}
              onCustomer={cards.openCustomer}
            />
          )}
          {usage && usageTab === "carts" && (
            <UsageCarts usage={usage} onOrder={cards.openOrder} onCustomer={cards.openCustomer} />
          )}
        </section>
      )}
      {purging && (
        <PurgeDialog
          onClose={() => setPurging(false)}
          onDone={() => {
            setChosen(null);
            setUsage(null);
            void reload();
          }}
        />
      )}
      <SalesCards cards={cards} profileId={profileId} shippedStateId={shippedStateId} onChanged={NO_CHANGE} />
    </div>
  );
}

function UsageOrders(props: {
  usage: CartRuleUsage;
  states: Parameters<typeof StateChip>[0]["states"];
  onOrder: (id: number) => void;
  onCustomer: (id: number) => void;
}) {
  if (props.usage.orders.length === 0) return <div className="empty">Aucune utilisation.</div>;
  return (
    <table className="t" data-testid="usage-orders">
      <thead>
        <tr>
          <th>Commande</th>
          <th>Date</th>
          <th>Client</th>
          <th>E-mail</th>
          <th>Statut</th>
          <th className="num">Total TTC</th>
          <th className="num">Remise</th>
        </tr>
      </thead>
      <tbody>
        {props.usage.orders.map((order) => (
          <tr key={order.id} className="clickable" onClick={() => props.onOrder(order.id)}>
            <td className="mono">{order.reference}</td>
            <td className="mono">{formatShortDateTime(order.date)}</td>
            <td onClick={(event) => event.stopPropagation()}>
              <button type="button" className="linkish" onClick={() => props.onCustomer(order.customerId)}>
                {order.customer}
              </button>
            </td>
            <td>{order.email}</td>
            <td>
              <StateChip stateId={order.stateId} states={props.states} />
            </td>
            <td className="num">{euro(order.totalPaid)}</td>
            <td className="num">−{euro(order.discount)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function UsageCarts(props: { usage: CartRuleUsage; onOrder: (id: number) => void; onCustomer: (id: number) => void }) {
  if (props.usage.carts.length === 0) return <div className="empty">Aucune utilisation.</div>;
  return (
    <table className="t" data-testid="usage-carts">
      <thead>
        <tr>
          <th>Panier</th>
          <th>Mis à jour</th>
          <th>Client</th>
          <th>E-mail</th>
          <th className="num">Articles</th>
          <th>Commande</th>
        </tr>
      </thead>
      <tbody>
        {props.usage.carts.map((cart) => (
          <tr key={cart.id}>
            <td className="mono">n° {cart.id}</td>
            <td className="mono">{formatShortDateTime(cart.date)}</td>
            <td>
              {hasCustomer(cart) ? (
                <button type="button" className="linkish" onClick={() => props.onCustomer(cart.customerId!)}>
                  {cart.customer}
                </button>
              ) : (
                "Visiteur"
              )}
            </td>
            <td>{cart.email}</td>
            <td className="num">{formatInteger(cart.products)}</td>
            <td>
              {isOrdered(cart) ? (
                <button type="button" className="linkish" onClick={() => props.onOrder(cart.orderId!)}>
                  commandé (n° {cart.orderId})
                </button>
              ) : (
                <span className="badge b-warn">Abandonné</span>
              )}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
