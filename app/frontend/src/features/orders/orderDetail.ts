// The order card reads the shop's order detail as free JSON: each field is
// taken for what it is, and a missing or odd one gives an empty value rather
// than breaking the card.

import { formatLongDate } from "../../format";

export interface DetailAddress {
  name: string;
  company: string;
  lines: string[];
  phone: string;
  vatNumber: string;
}

export interface OrderDetailView {
  order: {
    id: number;
    reference: string;
    date: string;
    stateId: number;
    totalPaid: string;
    payment: string;
    lockedBy: string;
    firstname: string;
    lastname: string;
    email: string;
    tracking: string;
  };
  station: string;
  lines: Array<{
    imageId: number;
    reference: string;
    name: string;
    ean13: string;
    location: string;
    stock: number;
    quantity: number;
    unitPrice: string;
  }>;
  totals: Record<"products" | "discounts" | "shipping" | "wrapping" | "paidTaxExcl" | "paid" | "paidReal", string>;
  payments: Array<{ method: string; transactionId: string; date: string; amount: string }>;
  history: Array<{ stateId: number; employee: string; date: string }>;
  messages: Array<{ from: string; date: string; private: boolean; employee: string; text: string }>;
  note: string;
  customerOrders: number;
  customerSince: string;
  delivery: DetailAddress | null;
  invoice: DetailAddress | null;
  carrier: string;
  documents: Array<{ type: string; number: string; amount: string }>;
}

export type Loose = Record<string, unknown>;

export const isObject = (value: unknown): value is Loose =>
  value !== null && typeof value === "object" && !Array.isArray(value);
export const text = (value: unknown): string =>
  typeof value === "string" ? value : typeof value === "number" ? String(value) : "";
export const number = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) ? value : Number(value) || 0;
export const list = (value: unknown): Loose[] => (Array.isArray(value) ? value.filter(isObject) : []);

export function address(value: unknown): DetailAddress | null {
  if (!isObject(value)) return null;
  return {
    name: text(value.name),
    company: text(value.company),
    lines: Array.isArray(value.lines) ? value.lines.map(text) : [],
    phone: text(value.phone),
    vatNumber: text(value.vatNumber),
  };
}

export function readOrderDetail(raw: unknown): OrderDetailView {
  const detail = isObject(raw) ? raw : {};
  const order = isObject(detail.order) ? detail.order : {};
  const totals = isObject(detail.totals) ? detail.totals : {};
  return {
    order: {
      id: number(order.id),
      reference: text(order.reference),
      date: text(order.date),
      stateId: number(order.stateId),
      totalPaid: text(order.totalPaid),
      payment: text(order.payment),
      lockedBy: text(order.lockedBy),
      firstname: text(order.firstname),
      lastname: text(order.lastname),
      email: text(order.email),
      tracking: text(order.tracking),
    },
    station: text(detail.station),
    lines: list(detail.lines).map((line) => ({
      imageId: number(line.imageId),
      reference: text(line.reference),
      name: text(line.name),
      ean13: text(line.ean13),
      location: text(line.location),
      stock: number(line.stock),
      quantity: number(line.quantity),
      unitPrice: text(line.unitPrice),
    })),
    totals: {
      products: text(totals.products),
      discounts: text(totals.discounts),
      shipping: text(totals.shipping),
      wrapping: text(totals.wrapping),
      paidTaxExcl: text(totals.paidTaxExcl),
      paid: text(totals.paid),
      paidReal: text(totals.paidReal),
    },
    payments: list(detail.payments).map((p) => ({
      method: text(p.method),
      transactionId: text(p.transactionId),
      date: text(p.date),
      amount: text(p.amount),
    })),
    history: list(detail.history).map((h) => ({
      stateId: number(h.stateId),
      employee: text(h.employee),
      date: text(h.date),
    })),
    messages: list(detail.messages).map((m) => ({
      from: text(m.from),
      date: text(m.date),
      private: m.private === true,
      employee: text(m.employee),
      text: text(m.text),
    })),
    note: text(detail.note),
    customerOrders: number(detail.customerOrders),
    customerSince: text(detail.customerSince),
    delivery: address(detail.delivery),
    invoice: address(detail.invoice),
    carrier: text(detail.carrier),
    documents: list(detail.documents).map((d) => ({
      type: text(d.type),
      number: text(d.number),
      amount: text(d.amount),
    })),
  };
}

export const DOCUMENT_LABELS: Record<string, string> = {
  invoice: "Facture",
  delivery: "Bon de livraison",
  slip: "Avoir",
};

export const positive = (value: string): boolean => Number(value) > 0;

export function customerLine(orders: number, since: string): string {
  return `${orders} commande${orders >= 2 ? "s" : ""} valide${orders >= 2 ? "s" : ""} · client depuis ${formatLongDate(since)}`;
}
