// The groups tab's rules: member counts from the cached customers, the form
// and the edit it sends, and the message an applied edit leaves.

import type { ApplyResult, CustomerRow, GroupEdit, GroupRow } from "../../api/types";
import { formatDecimal } from "../../format";

export interface GroupForm {
  id: number | null;
  name: string;
  reduction: string;
  taxIncluded: boolean;
  showPrices: boolean;
}

export const NEW_GROUP: GroupForm = { id: null, name: "", reduction: "0", taxIncluded: true, showPrices: true };

/** The shop's group names are at most this many characters. */
export const NAME_MAX = 32;

export function memberCounts(rows: CustomerRow[], groupId: number): { members: number; defaults: number } {
  let members = 0;
  let defaults = 0;
  for (const row of rows) {
    if (row.groupIds.includes(groupId)) members += 1;
    if (row.defaultGroupId === groupId) defaults += 1;
  }
  return { members, defaults };
}

export function reductionText(reduction: string): string {
  const value = Number(reduction);
  return Number.isFinite(value) && value !== 0 ? `${formatDecimal(value, 0, 2)} %` : "—";
}

export function formOf(group: GroupRow): GroupForm {
  const { id, name, reduction, taxIncluded, showPrices } = group;
  return { id, name, reduction, taxIncluded, showPrices };
}

/** The edit a submitted form sends: the name and reduction as typed (the back end checks them). */
export function editOf(form: GroupForm): GroupEdit {
  const { name, reduction, taxIncluded, showPrices } = form;
  return form.id === null
    ? { kind: "create", name, reduction, taxIncluded, showPrices }
    : { kind: "update", id: form.id, name, reduction, taxIncluded, showPrices };
}

export function successText(edit: GroupEdit, name: string): string {
  if (edit.kind === "create") return `Groupe « ${name.trim()} » créé.`;
  if (edit.kind === "update") return "Groupe modifié.";
  return `Groupe « ${name} » supprimé.`;
}

export function deleteText(defaults: number): string {
  return `${defaults} client(s) l'ont comme groupe par défaut : ils passeront dans le groupe choisi. Les autres membres le perdent simplement. `;
}

export type EditMessage = { look: "ok" | "warn"; text: string; undoActionId: number | null };

/** What an applied edit leaves: the first problem as a warning, else the success with its undo. */
export function editOutcome(result: ApplyResult, edit: GroupEdit, name: string): EditMessage {
  const problem = result.report.problems[0];
  if (problem)
    return {
      look: "warn",
      text: problem.message ?? "Modifié entre-temps sur la boutique : rechargez.",
      undoActionId: null,
    };
  return {
    look: "ok",
    text: successText(edit, name),
    undoActionId: edit.kind === "delete" ? null : result.actionId,
  };
}
