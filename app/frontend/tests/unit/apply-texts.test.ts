import { describe, expect, it } from "vitest";

import type { RunReport } from "../../src/api/types";
import {
  applyToLabel,
  canUndo,
  confirmationMatches,
  needsTypedConfirmation,
  progressLine,
  progressPercent,
  resultBadges,
  resultHeader,
  selectedSubtitle,
} from "../../src/features/apply/texts";

const report = (patch: Partial<RunReport> = {}): RunReport => ({
  ok: 0,
  conflicts: 0,
  errors: 0,
  notSent: 0,
  stopped: null,
  problems: [],
  ...patch,
});

describe("typed confirmation", () => {
  it.each([
    [1000, "", true],
    [1001, "", false],
    [1001, "1001", true],
    [1001, "1 001", true],
    [1001, " 1\u202f001 ", true],
    [1001, "1.001", false],
    [1001, "1002", false],
    [12000, "12 000", true],
  ])("%i products, typed %j → %s", (changed, typed, ok) => {
    expect(confirmationMatches(changed, typed)).toBe(ok);
  });

  it("is asked only above 1000 products", () => {
    expect([0, 999, 1000, 1001].map(needsTypedConfirmation)).toEqual([false, false, false, true]);
  });
});

describe("progress", () => {
  it("shows 2 % and the first-batch text before any event", () => {
    expect(progressPercent(null)).toBe(2);
    expect(progressLine(null)).toBe("Envoi du premier lot…");
  });

  it("follows the last event", () => {
    const progress = { batch: 2, batches: 3, done: 1000, total: 1200 };
    expect(progressPercent(progress)).toBeCloseTo(83.33, 1);
    expect(progressLine(progress)).toBe("Lot 2 / 3 · 1\u202f000 / 1\u202f200 produits");
    expect(progressPercent({ batch: 0, batches: 0, done: 0, total: 0 })).toBe(100);
  });
});

describe("result", () => {
  it("reads a finished run", () => {
    const done = report({ ok: 12 });
    expect(resultHeader(done)).toBe("Opération terminée");
    expect(resultBadges(done).map((b) => b.text)).toEqual(["12 OK"]);
  });

  it("reads a stopped run with every counter", () => {
    const stopped = report({ ok: 2500, conflicts: 2, errors: 1, notSent: 5834, stopped: "arrêt demandé" });
    expect(resultHeader(stopped)).toBe("Opération interrompue");
    expect(resultBadges(stopped).map((b) => b.text)).toEqual([
      "2\u202f500 OK",
      "2 conflits",
      "1 erreurs",
      "5\u202f834 non envoyées",
    ]);
  });

  it.each([
    ["Prix : +10 %", 3, true, true],
    ["Prix : +10 %", 0, true, false],
    ["Annuler « Prix : +10 % »", 3, true, false],
    ["Prix : +10 %", 3, false, false],
  ])("undo of %j with ok %i (undoable %s) offered: %s", (label, ok, undoable, offered) => {
    expect(canUndo(label, report({ ok }), undoable)).toBe(offered);
  });
});

describe("labels", () => {
  it("puts the plural from 2 on and groups the subtitle's digits", () => {
    expect(selectedSubtitle(1)).toBe("1 produit sélectionné");
    expect(selectedSubtitle(0)).toBe("0 produit sélectionné");
    expect(selectedSubtitle(2)).toBe("2 produits sélectionnés");
    expect(selectedSubtitle(12345)).toBe("12\u202f345 produits sélectionnés");
    expect(applyToLabel(1)).toBe("Appliquer à 1 produit");
    expect(applyToLabel(900)).toBe("Appliquer à 900 produits");
    expect(applyToLabel(8334)).toBe("Appliquer à 8\u202f334 produits");
  });
});
