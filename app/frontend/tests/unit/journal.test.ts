import { describe, expect, it } from "vitest";

import type { ActionRow, JournalLine, RunReport } from "../../src/api/types";
import {
  filterActions,
  followUpMessage,
  followUps,
  forceConfirmation,
  type FollowUpKind,
} from "../../src/features/journal/followUps";
import { displayValue, fieldLabel, lineCounts, shownId, shownLines } from "../../src/features/journal/lineDisplay";

function action(change: Partial<ActionRow>): ActionRow {
  return {
    id: 1,
    kind: "price",
    label: "Prix +10 %",
    startedAt: 1773480600,
    finishedAt: 1773480600,
    status: "done",
    ok: 3,
    conflicts: 0,
    errors: 0,
    message: null,
    undoOf: null,
    undoneBy: null,
    forcedBy: null,
    ...change,
  };
}

function line(status: string, productId = 1): JournalLine {
  return { productId, field: "price", old: "10", new: "11", status, message: null, label: "P" };
}

describe("follow-ups offered", () => {
  it.each([
    ["a clean action", {}, { retry: false, force: false, undo: true }],
    ["errors", { errors: 2 }, { retry: true, force: false, undo: true }],
    [
      "stopped without errors",
      { status: "stopped", message: "Arrêt demandé" },
      { retry: true, force: false, undo: true },
    ],
    ["conflicts", { conflicts: 2 }, { retry: false, force: true, undo: true }],
    ["nothing written", { ok: 0, errors: 3 }, { retry: true, force: false, undo: false }],
    ["already undone", { undoneBy: 7 }, { retry: false, force: false, undo: false }],
    ["an order state change", { kind: "order_state" }, { retry: false, force: false, undo: false }],
    ["any order kind", { kind: "order_tracking" }, { retry: false, force: false, undo: false }],
    ["an accounting export", { kind: "export" }, { retry: false, force: false, undo: false }],
    ["an undo", { kind: "undo", undoOf: 4 }, { retry: false, force: false, undo: false }],
    ["a retry", { kind: "retry" }, { retry: false, force: false, undo: true }],
    ["conflicts already forced", { conflicts: 2, forcedBy: 9 }, { retry: false, force: false, undo: true }],
    ["a category image", { kind: "category_image" }, { retry: false, force: false, undo: false }],
    ["a group deletion", { kind: "group_delete" }, { retry: false, force: false, undo: false }],
    ["a purge of codes", { kind: "cart_rules_purge" }, { retry: false, force: false, undo: false }],
  ])("%s", (_name, change, offered) => {
    expect(followUps(action(change))).toEqual(offered);
  });

  it("filters the actions with errors, conflicts or a stop", () => {
    const actions = [
      action({ id: 1 }),
      action({ id: 2, errors: 1 }),
      action({ id: 3, conflicts: 1 }),
      action({ id: 4, status: "stopped" }),
      action({ id: 5, status: "running" }),
    ];
    expect(filterActions(actions, "all").map((a) => a.id)).toEqual([1, 2, 3, 4, 5]);
    expect(filterActions(actions, "problems").map((a) => a.id)).toEqual([2, 3, 4]);
  });
});

describe("follow-up texts", () => {
  const report = (ok: number, conflicts: number, errors: number): RunReport => ({
    ok,
    conflicts,
    errors,
    notSent: 0,
    stopped: null,
    problems: [],
  });

  it.each<[FollowUpKind, RunReport, string]>([
    ["retry", report(3, 1, 0), "Relance : 3 OK, 1 conflits."],
    ["retry", report(0, 0, 2), "Relance : 0 OK, 2 erreurs."],
    ["force", report(2, 0, 0), "Conflits forcés : 2 OK."],
    ["undo", report(11, 1, 1), "Annulation : 11 OK, 1 conflits, 1 erreurs."],
    ["undo", report(2500, 1200, 0), "Annulation : 2\u202f500 OK, 1\u202f200 conflits."],
  ])("%s %j", (kind, outcome, text) => {
    expect(followUpMessage(kind, outcome)).toBe(text);
  });

  it.each([
    [1, "Confirmer : écraser 1 valeur"],
    [2, "Confirmer : écraser 2 valeurs"],
  ])("confirms %i overwrite(s)", (count, text) => {
    expect(forceConfirmation(count)).toBe(text);
  });
});

describe("line display", () => {
  const longJson = `{"name":"${"é".repeat(100)}"}`;
  // A character outside the basic plane sits across the cut: it stays whole.
  const astral = `[${"a".repeat(88)}😀😀]`;

  it.each([
    ["price", "12.5", "12,50 €"],
    ["wholesalePrice", "1234", "1\u202f234,00 €"],
    ["price", "abc", "abc"],
    ["quantity", "12.5", "12.5"],
    ["active", "true", "Oui"],
    ["active", "false", "Non"],
    ["name", "", "—"],
    ["price", "", "—"],
    ["texts", longJson, `${Array.from(longJson).slice(0, 90).join("")}…`],
    ["texts", astral, `[${"a".repeat(88)}😀…`],
    ["texts", `{"a":1}`, `{"a":1}`],
    ["name", "<b>Nord</b>", "<b>Nord</b>"],
  ])("%s %j reads %j", (field, value, text) => {
    expect(displayValue(field, value)).toBe(text);
  });

  it("cuts a long JSON value at exactly 90 characters", () => {
    expect(Array.from(displayValue("texts", longJson))).toHaveLength(91);
  });

  it.each([
    ["price", "Prix HT"],
    ["stateQuiet", "Statut (sans e-mail)"],
    ["categoryCreate", "Création"],
    ["depth", "Profondeur"],
    ["mystery", "mystery"],
    ["toString", "toString"],
  ])("field %s is labelled %s", (field, label) => {
    expect(fieldLabel(field)).toBe(label);
  });

  it.each([
    [42, "42"],
    [1e15, "1000000000000000"],
    [1e15 + 2, "—"],
    [2 ** 53 - 1, "—"],
  ])("id %d shows %s", (id, text) => {
    expect(shownId(id)).toBe(text);
  });

  it("counts the lines per status and caps a filter at 1000 lines", () => {
    const lines = [
      ...Array.from({ length: 1200 }, (_, i) => line("ok", i)),
      line("conflict"),
      line("error"),
      line("error"),
    ];
    expect(lineCounts(lines)).toEqual({ all: 1203, ok: 1200, conflict: 1, error: 2, pending: 0 });
    expect(shownLines(lines, "all")).toHaveLength(1000);
    expect(shownLines(lines, "error").map((l) => l.status)).toEqual(["error", "error"]);
    expect(shownLines(lines, "pending")).toEqual([]);
  });
});
