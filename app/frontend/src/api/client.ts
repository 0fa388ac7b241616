import { invoke } from "../bridge";
import { daysAgoDate } from "../format";
import { trackBusy } from "../state/busy";
import { createGeneratedClient, type Send } from "./generated";
import { createPendingClient } from "./pending";

export type { Send };

/** [start, end) row positions of one selected stretch of the grid. */
export type RowRange = [number, number];

// How many days of orders the orders screen lists when no start is given.
const ORDERS_DEFAULT_DAYS = 90;

/** The update channels "update_set_channel" takes. */
export type UpdateChannel = "stable" | "beta";

/** The page's road to every command: through the window, counted by the busy indicator. */
export const sendCommand: Send = <T>(name: string, args: Record<string, unknown>) =>
  trackBusy(() => invoke<T>(name, args));

/** Raised by `viewsSet` when the saved views of the open shop have not been read yet. */
export const VIEWS_NOT_READ = "vues enregistrées pas encore lues";

/**
 * One method per back-end command, named after it in lower camel case, taking
 * its arguments in the command's order. Each resolves with the command's JSON
 * result or rejects with its failure unchanged.
 */
export function createCommandClient(send: Send = sendCommand) {
  // Writing the saved views before they were read would replace the user's
  // views with whatever the page started with; a shop opening starts a new
  // round, and only a read begun in that round unlocks writing.
  let openRound = 0;
  let viewsReadRound = -1;

  const generated = createGeneratedClient(send);
  return {
    ...generated,
    ...createPendingClient(send),
    /** The stored saved-views text of the open shop, or null. */
    viewsGet: async () => {
      const round = openRound;
      const views = await generated.viewsGet();
      if (round === openRound) viewsReadRound = round;
      return views;
    },
    viewsSet: (views: string) =>
      viewsReadRound === openRound ? generated.viewsSet(views) : Promise.reject(new Error(VIEWS_NOT_READ)),
    updateSetChannel: (channel: UpdateChannel) => generated.updateSetChannel(channel),
    /** `since`: YYYY-MM-DD, or null for the whole history; by default the last 90 days. */
    ordersList: (since: string | null = daysAgoDate(ORDERS_DEFAULT_DAYS)) => generated.ordersList(since),
    /** Without `from` and `to`, the documents of the given orders. */
    ordersPdf: (ids: number[], kind: string, mode: string, from: string | null = null, to: string | null = null) =>
      generated.ordersPdf(ids, kind, mode, from, to),
    /** The list of cart rules. */
    cartRules: () => generated.cartRules(null),
    /** One cart rule's usage. */
    cartRuleUsage: (id: number) => generated.cartRules(id),
    catalogOpen: (profileId: string) => {
      openRound += 1;
      return generated.catalogOpen(profileId);
    },
  };
}

export type CommandClient = ReturnType<typeof createCommandClient>;

/** The page's one client. */
export const commands: CommandClient = createCommandClient();
