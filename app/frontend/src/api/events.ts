import { useEffect, useRef } from "react";

import { listen, subscribe, type Unlisten } from "../bridge";
import type { EventPayloads } from "./generated";

export type { EventPayloads };

export type EventName = keyof EventPayloads;

/** Resolves once subscribed with the function that stops listening. */
export function listenEvent<E extends EventName>(
  event: E,
  handler: (payload: EventPayloads[E]) => void,
): Promise<Unlisten> {
  return listen<EventPayloads[E]>(event, handler);
}

/** Listens at once; the returned stop may be called before the subscription has completed. */
export function subscribeEvent<E extends EventName>(event: E, handler: (payload: EventPayloads[E]) => void): Unlisten {
  return subscribe<EventPayloads[E]>(event, handler);
}

/**
 * Listens to `event` while the calling view is shown. The handler may change
 * between renders without re-subscribing: the latest one receives payloads.
 */
export function useEvent<E extends EventName>(event: E, handler: (payload: EventPayloads[E]) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => subscribeEvent(event, (payload) => latest.current(payload)), [event]);
}
