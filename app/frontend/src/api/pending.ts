// Commands the page already calls but the back end does not answer yet, with
// their hand-written shapes. Each feature moves its commands to the back end's
// table, where the generated client and types take over, and takes them out
// of here; the list must end empty.

import type { Send } from "./generated";

/** The commands declared here, none of which the back end answers yet. */
export const PENDING_COMMANDS = [] as const;

/** The pending commands' methods, named and typed as the generated ones are. */
export function createPendingClient(_send: Send) {
  return {};
}
