// The customer card reads the shop's customer detail as free JSON, like the
// order card: a missing or odd field gives an empty value, never a broken card.

import { formatLongDate, formatMoney } from "../../format";
import { address, isObject, list, number, text, type DetailAddress } from "../orders/orderDetail";

export interface CustomerAddress extends DetailAddress {
  alias: string;
}

export interface CustomerDetailView {
  id: number;
  firstname: string;
  lastname: string;
  company: string;
  email: string;
  since: string;
  guest: boolean;
  active: boolean;
  validOrders: number;
  totalSpent: string;
  lastOrder: string;
  orders: Array<{ id: number; reference: string; date: string; stateId: number; totalPaid: string; valid: boolean }>;
  note: string;
  groups: Array<{ id: number; name: string }>;
  defaultGroupId: number;
  newsletter: boolean;
  optin: boolean;
  birthday: string;
  addresses: CustomerAddress[];
}

export function readCustomerDetail(raw: unknown): CustomerDetailView {
  const detail = isObject(raw) ? raw : {};
  return {
    id: number(detail.id),
    firstname: text(detail.firstname),
    lastname: text(detail.lastname),
    company: text(detail.company),
    email: text(detail.email),
    since: text(detail.since),
    guest: detail.guest === true,
    active: detail.active === true,
    validOrders: number(detail.validOrders),
    totalSpent: text(detail.totalSpent),
    lastOrder: text(detail.lastOrder),
    orders: list(detail.orders).map((order) => ({
      id: number(order.id),
      reference: text(order.reference),
      date: text(order.date),
      stateId: number(order.stateId),
      totalPaid: text(order.totalPaid),
      valid: order.valid === true,
    })),
    note: text(detail.note),
    groups: list(detail.groups).map((group) => ({ id: number(group.id), name: text(group.name) })),
    defaultGroupId: number(detail.defaultGroupId),
    newsletter: detail.newsletter === true,
    optin: detail.optin === true,
    birthday: text(detail.birthday),
    addresses: list(detail.addresses).flatMap((entry) => {
      const read = address(entry);
      return read ? [{ ...read, alias: text(entry.alias) }] : [];
    }),
  };
}

export function cardTitle(detail: CustomerDetailView | null): string {
  if (!detail) return "Client…";
  const name = `${detail.firstname} ${detail.lastname}`;
  return detail.company !== "" ? `${name} · ${detail.company}` : name;
}

export function cardSubtitle(detail: CustomerDetailView | null): string {
  if (!detail) return "Chargement…";
  return (
    `${detail.email} · client n° ${detail.id} depuis le ${formatLongDate(detail.since)}` +
    (detail.guest ? " · invité" : "") +
    (detail.active ? "" : " · désactivé")
  );
}

/** The average basket, "—" without a valid order; the caller adds " €". */
export function averageBasket(totalSpent: string, validOrders: number): string {
  const total = Number(totalSpent);
  if (validOrders <= 0 || totalSpent.trim() === "" || !Number.isFinite(total)) return "—";
  return formatMoney(total / validOrders);
}

export function newsletterText(newsletter: boolean, optin: boolean): string {
  return `${newsletter ? "Abonné" : "Non"}${optin ? " Offres partenaires" : ""}`;
}

/** "Né(e) le …" only for a birthday the shop really holds. */
export function birthdayText(birthday: string): string | null {
  if (birthday === "" || birthday.startsWith("0000")) return null;
  return `Né(e) le ${formatLongDate(birthday)}`;
}
