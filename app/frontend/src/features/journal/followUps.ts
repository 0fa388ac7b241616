// Which follow-up operations a journal action offers, and what their
// outcome reads. The back end plans them; the page only chooses what to offer.

import type { ActionRow, RunReport } from "../../api/types";
import { formatInteger, plural } from "../../format";

export type ActionFilter = "all" | "problems";

/** "Avec erreurs ou conflits": something is left to look at or to redo. */
export function hasProblems(action: ActionRow): boolean {
  return action.conflicts > 0 || action.errors > 0 || action.status === "stopped";
}

export function filterActions(actions: ActionRow[], filter: ActionFilter): ActionRow[] {
  return filter === "all" ? actions : actions.filter(hasProblems);
}

// Kinds the back end cannot undo, or that undo nothing: an order change has
// already sent its e-mails, an export wrote nothing to the shop, an undo is
// not undone again from here, and a category image, a group deletion or a
// purge of codes keeps no copy of what it replaced or removed.
const NOT_UNDOABLE = new Set(["undo", "export", "category_image", "group_delete", "cart_rules_purge"]);

function undoableKind(kind: string): boolean {
  return !NOT_UNDOABLE.has(kind) && !kind.startsWith("order_");
}

export interface FollowUps {
  /** Lines in error, or never sent because the run stopped. */
  retry: boolean;
  /** Lines in conflict, to overwrite. */
  force: boolean;
  undo: boolean;
}

export function followUps(action: ActionRow): FollowUps {
  return {
    retry: action.errors > 0 || action.status === "stopped",
    // Once forced, the conflicts are the forced retry's business: forcing again writes nothing new.
    force: action.conflicts > 0 && !action.forcedBy,
    undo: action.ok > 0 && action.undoneBy === null && undoableKind(action.kind),
  };
}

export type FollowUpKind = "retry" | "force" | "undo";

/** The word that opens the outcome message of each follow-up. */
export const FOLLOW_UP_WORDS: Record<FollowUpKind, string> = {
  retry: "Relance",
  force: "Conflits forcés",
  undo: "Annulation",
};

/** "Relance : 3 OK, 1 conflits." — the plural ending stays, whatever the number. */
export function followUpMessage(kind: FollowUpKind, report: RunReport): string {
  let text = `${FOLLOW_UP_WORDS[kind]} : ${formatInteger(report.ok)} OK`;
  if (report.conflicts > 0) text += `, ${formatInteger(report.conflicts)} conflits`;
  if (report.errors > 0) text += `, ${formatInteger(report.errors)} erreurs`;
  return `${text}.`;
}

/** The in-place confirmation of "Forcer les conflits…". */
export function forceConfirmation(conflicts: number): string {
  return `Confirmer : écraser ${formatInteger(conflicts)} valeur${plural(conflicts)}`;
}
