/**
 * The customer and order cards of a sales screen, one at a time: a customer
 * card's order row closes it and opens that order's card. The order states
 * their chips need are read once, on the first opening, from "orders_list";
 * without them the chips show "?".
 */

import { useCallback, useRef, useState } from "react";

import { commands } from "../../api/client";
import type { OrderState } from "../../api/types";
import { OrderCard } from "../orders/OrderCard";
import { CustomerCard } from "./CustomerCard";

export interface SalesCardsHandle {
  customerId: number | null;
  orderId: number | null;
  states: OrderState[];
  openCustomer: (id: number) => void;
  openOrder: (id: number) => void;
  close: () => void;
  /** Reads the order states now, for a view that shows chips before any card opens. */
  loadStates: () => void;
}

export function useSalesCards(): SalesCardsHandle {
  const [customerId, setCustomerId] = useState<number | null>(null);
  const [orderId, setOrderId] = useState<number | null>(null);
  const [states, setStates] = useState<OrderState[] | null>(null);
  const asked = useRef(false);

  const ensureStates = useCallback(() => {
    if (asked.current) return;
    asked.current = true;
    commands.ordersList().then(
      (list) => setStates(list.states),
      () => {
        asked.current = false;
      },
    );
  }, []);
  const openCustomer = useCallback(
    (id: number) => {
      ensureStates();
      setOrderId(null);
      setCustomerId(id);
    },
    [ensureStates],
  );
  const openOrder = useCallback(
    (id: number) => {
      ensureStates();
      setCustomerId(null);
      setOrderId(id);
    },
    [ensureStates],
  );
  const close = useCallback(() => {
    setCustomerId(null);
    setOrderId(null);
  }, []);
  return {
    customerId,
    orderId,
    states: states ?? NO_STATES,
    openCustomer,
    openOrder,
    close,
    loadStates: ensureStates,
  };
}

const NO_STATES: OrderState[] = [];

export function SalesCards(props: {
  cards: SalesCardsHandle;
  profileId: string;
  shippedStateId: number | null;
  onChanged: () => void;
}) {
  const { cards } = props;
  return (
    <>
      {cards.customerId !== null && (
        <CustomerCard
          customerId={cards.customerId}
          states={cards.states}
          onClose={cards.close}
          onOpenOrder={cards.openOrder}
        />
      )}
      {cards.orderId !== null && (
        <OrderCard
          orderId={cards.orderId}
          profileId={props.profileId}
          states={cards.states}
          shippedStateId={props.shippedStateId}
          onClose={cards.close}
          onChanged={props.onChanged}
        />
      )}
    </>
  );
}
