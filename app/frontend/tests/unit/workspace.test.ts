import { describe, expect, it } from "vitest";

import type { ModuleStatus } from "../../src/api/types";
import { moduleNeedsAttention, shownError } from "../../src/features/workspace/Banners";
import { capabilityCheck } from "../../src/shop/capabilities";
import { firstSyncShare } from "../../src/features/workspace/FirstSync";
import { freshness } from "../../src/features/workspace/freshness";
import { parseSavedViews } from "../../src/features/workspace/savedViews";
import { isOlderVersion } from "../../src/shop/versions";

function status(change: Partial<ModuleStatus>): ModuleStatus {
  return { installed: "0.20.0", bundled: "0.20.0", capabilities: [], error: null, ...change };
}

describe("isOlderVersion", () => {
  it.each([
    ["0.19", "0.19.0", false],
    ["0.9.1", "0.19.0", true],
    ["0.19.0", "0.19", false],
    ["0.19.1", "0.19.0", false],
    ["0.18.9", "0.19", true],
    ["1.0", "0.99.99", false],
    ["0.20.0", "0.20.1", true],
  ])("%s against %s: %s", (installed, bundled, older) => {
    expect(isOlderVersion(installed, bundled)).toBe(older);
  });
});

describe("capabilityCheck", () => {
  it("allows everything until the status is known", () => {
    const check = capabilityCheck(null);
    expect(check.has("orders")).toBe(true);
    expect(check.tooltip).toBe("Nécessite la mise à jour du module tavoro (fourni : ?)");
  });

  it("allows only the listed capabilities once known", () => {
    const check = capabilityCheck(status({ bundled: "0.21.0", capabilities: ["orders", "bulk.price"] }));
    expect(check.has("orders")).toBe(true);
    expect(check.has("promos")).toBe(false);
    expect(check.tooltip).toBe("Nécessite la mise à jour du module tavoro (fourni : 0.21.0)");
  });
});

describe("module banner", () => {
  it.each([
    [status({}), false],
    [status({ installed: "0.19", bundled: "0.19.0" }), false],
    [status({ installed: "0.9.1", bundled: "0.19.0" }), true],
    [status({ installed: null }), false],
    [status({ bundled: null, installed: "0.1" }), false],
    [status({ error: "module absent" }), true],
  ])("%j: %s", (module, shown) => {
    expect(moduleNeedsAttention(module)).toBe(shown);
  });
});

describe("freshness", () => {
  const at = new Date(2026, 2, 7, 9, 5).getTime() / 1000;

  it("warns when never synchronised", () => {
    expect(freshness(null, 4, at)).toEqual({ text: "Jamais synchronisé", stale: true });
  });

  it("gives day, month, hour and minute with two digits", () => {
    expect(freshness(at, 4, at).text).toBe("Données du 07/03 à 09:05");
  });

  it.each([
    [4 * 3600, false],
    [4 * 3600 + 60, true],
  ])("%i s later with 4 h: stale %s", (age, stale) => {
    expect(freshness(at, 4, at + age).stale).toBe(stale);
  });
});

describe("first synchronisation bar", () => {
  it.each([
    [null, 0.03],
    [{ mode: "full" as const, done: 0, total: 0 }, 0],
    [{ mode: "full" as const, done: 250, total: 1000 }, 0.25],
    [{ mode: "full" as const, done: 1200, total: 1000 }, 1],
  ])("%j fills %f", (progress, share) => {
    expect(firstSyncShare(progress)).toBe(share);
  });
});

describe("parseSavedViews", () => {
  it.each([
    [null, { views: [], cols: null }],
    ["null", { views: [], cols: null }],
    ["pas du json", { views: [], cols: null }],
    [
      '{"views":[{"name":"A"}],"cols":[{"id":"id","width":70}]}',
      { views: [{ name: "A" }], cols: [{ id: "id", width: 70 }] },
    ],
    ['{"views":"x","cols":{}}', { views: [], cols: null }],
  ])("%j", (text, document) => {
    expect(parseSavedViews(text)).toEqual(document);
  });
});

describe("error banner", () => {
  it.each([
    [null, null, null, null],
    ["ouverture", "synchro", "export", { text: "ouverture", droppable: false }],
    [null, "synchro", "export", { text: "synchro", droppable: false }],
    [null, null, "export", { text: "export", droppable: true }],
  ])("open %s, sync %s, export %s", (open, sync, exported, shown) => {
    expect(shownError(open, sync, exported)).toEqual(shown);
  });
});
