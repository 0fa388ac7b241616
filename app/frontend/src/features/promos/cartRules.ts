// The cart-rules tab's rules: the reduction text, the purge candidates, the
// usage of one code and the two CSV files.
//
// Expiry is judged on the merchant's own clock: a code's end is a local
// date-time text of the shop, so it is compared with the local now, never
// with UTC.

import type { PurgeLine, RunReport } from "../../api/types";
import { formatDecimal, formatInteger, formatMoney, plural } from "../../format";
import { csvText } from "../../format/csv";

export interface CartRule {
  id: number;
  code: string;
  name: string;
  active: boolean;
  from: string;
  to: string;
  reductionPercent: string;
  reductionAmount: string;
  freeShipping: boolean;
  orders: number;
  carts: number;
  discountTotal: string;
  remaining: number;
  perCustomer: number;
}

export interface UsageOrder {
  id: number;
  reference: string;
  date: string;
  customerId: number;
  customer: string;
  email: string;
  stateId: number;
  totalPaid: string;
  discount: string;
}

export interface UsageCart {
  id: number;
  date: string;
  customerId: number | null;
  customer: string;
  email: string;
  products: number;
  orderId: number | null;
}

export interface CartRuleUsage {
  orders: UsageOrder[];
  carts: UsageCart[];
}

const two = (n: number) => String(n).padStart(2, "0");

/** The local date and time as YYYY-MM-DD HH:MM:SS. */
export function localNowText(date: Date = new Date()): string {
  return (
    `${String(date.getFullYear()).padStart(4, "0")}-${two(date.getMonth() + 1)}-${two(date.getDate())} ` +
    `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`
  );
}

const noDate = (text: string) => text === "" || text.startsWith("0000");

/** Ended before now (local texts compared as texts) and never used by an order. */
export function isPurgeCandidate(rule: Pick<CartRule, "to" | "orders">, nowLocal: string): boolean {
  return !noDate(rule.to) && rule.to < nowLocal && rule.orders === 0;
}

export function purgeButtonLabel(count: number): string {
  return `Supprimer les périmés non utilisés${count > 0 ? ` (${formatInteger(count)})` : ""}…`;
}

export function ruleReductionText(rule: Pick<CartRule, "reductionPercent" | "reductionAmount" | "freeShipping">) {
  const parts: string[] = [];
  if (Number(rule.reductionPercent) !== 0 && rule.reductionPercent.trim() !== "")
    parts.push(`−${formatDecimal(rule.reductionPercent, 0, 2)} %`);
  if (Number(rule.reductionAmount) !== 0 && rule.reductionAmount.trim() !== "")
    parts.push(`−${formatMoney(rule.reductionAmount)} €`);
  if (rule.freeShipping) parts.push("port offert");
  return parts.length > 0 ? parts.join(" + ") : "—";
}

/** dd/mm/yyyy of a validity bound, "…" when there is none. */
export function validityDate(text: string): string {
  if (noDate(text)) return "…";
  const match = /^(\d{4})-(\d{2})-(\d{2})/u.exec(text);
  return match ? `${match[3]}/${match[2]}/${match[1]}` : text;
}

export function matchesRuleSearch(rule: Pick<CartRule, "code" | "name">, search: string): boolean {
  const needle = search.trim().toLowerCase();
  return rule.code.toLowerCase().includes(needle) || rule.name.toLowerCase().includes(needle);
}

/** What follows the code and the reduction in the usage header. */
export function usageTail(rule: Pick<CartRule, "remaining" | "perCustomer">): string {
  return ` · ${formatInteger(rule.remaining)} restant${plural(rule.remaining)} · ${formatInteger(rule.perCustomer)} par client`;
}

/** The distinct e-mails of the orders then the carts, in that order. */
export function usageEmails(usage: CartRuleUsage): string[] {
  const seen = new Set<string>();
  for (const entry of [...usage.orders, ...usage.carts]) if (entry.email !== "") seen.add(entry.email);
  return [...seen];
}

export function ordersTabLabel(usage: CartRuleUsage | null): string {
  return `Commandes (${usage ? formatInteger(usage.orders.length) : "…"})`;
}

export function cartsTabLabel(usage: CartRuleUsage | null): string {
  if (!usage) return "Paniers (…)";
  const abandoned = usage.carts.filter((cart) => cart.orderId === null || cart.orderId === 0).length;
  const part = abandoned > 0 ? `, dont ${formatInteger(abandoned)} abandonné${plural(abandoned)}` : "";
  return `Paniers (${formatInteger(usage.carts.length)}${part})`;
}

export const hasCustomer = (cart: Pick<UsageCart, "customerId">) => cart.customerId !== null && cart.customerId !== 0;
export const isOrdered = (cart: Pick<UsageCart, "orderId">) => cart.orderId !== null && cart.orderId !== 0;

const commaOnce = (value: string) => value.replace(".", ",");

export function usageCsv(usage: CartRuleUsage): string {
  return csvText([
    ["Type", "N°", "Date", "Client", "E-mail", "Total TTC", "Remise", "Commande"],
    ...usage.orders.map((order) => [
      "Commande",
      order.reference,
      order.date,
      order.customer,
      order.email,
      commaOnce(order.totalPaid),
      commaOnce(order.discount),
      order.reference,
    ]),
    ...usage.carts.map((cart) => [
      "Panier",
      String(cart.id),
      cart.date,
      cart.customer,
      cart.email,
      "",
      "",
      isOrdered(cart) ? String(cart.orderId) : "abandonné",
    ]),
  ]);
}

export function usageCsvName(rule: Pick<CartRule, "id" | "code">): string {
  return `code-${rule.code === "" ? rule.id : rule.code}-utilisations.csv`;
}

export function purgeCsv(lines: PurgeLine[]): string {
  return csvText([
    ["Id", "Code", "Nom", "Fin de validité", "Paniers"],
    ...lines.map((line) => [String(line.id), line.code, line.name, line.to, String(line.carts)]),
  ]);
}

export function purgeCsvName(nowLocal: string): string {
  return `codes-promo-perimes-${nowLocal.slice(0, 10)}.csv`;
}

export function purgeApplyLabel(count: number): string {
  return `Supprimer ${formatInteger(count)} code${plural(count)}`;
}

/** What the purge did: codes the module kept (used meanwhile or still valid) come back as conflicts. */
export function purgeResultText(report: Pick<RunReport, "ok" | "conflicts" | "errors">): string {
  const { ok, conflicts, errors } = report;
  let text = `${formatInteger(ok)} code${plural(ok)} supprimé${plural(ok)}`;
  if (conflicts > 0) text += ` · ${formatInteger(conflicts)} conservé${plural(conflicts)} (utilisé ou encore valide)`;
  if (errors > 0) text += ` · ${formatInteger(errors)} en erreur (voir le Journal)`;
  return text;
}
