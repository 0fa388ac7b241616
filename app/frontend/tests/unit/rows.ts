// Rows as the back end answers them, for the page's rules under test.

import type { OrderRow } from "../../src/api/types";

/** An order as "orders_list" lists it; `change` sets what a case is about. */
export function orderRow(id: number, change: Partial<OrderRow> = {}): OrderRow {
  return {
    id,
    reference: `REF${id}`,
    customerId: 1,
    date: "2026-03-13 10:00:00",
    stateId: 2,
    totalPaid: "10.5",
    payment: "Carte",
    carrierId: 1,
    firstname: "Marie",
    lastname: "Dupont",
    email: "marie@example.fr",
    country: "France",
    tracking: "",
    items: 1,
    hasInvoice: false,
    hasDelivery: false,
    lockedBy: null,
    ...change,
  };
}
