import { describe, expect, it } from "vitest";

import type { OrderState, SettingsInfo, ShopInfo } from "../../src/api/types";
import {
  moduleBadge,
  staleHoursFromInput,
  stateChoices,
  urlWithoutScheme,
} from "../../src/features/configuration/rules";
import { formatDateTime, formatSize } from "../../src/format";
import { diagnosticLines, diagnosticRows } from "../../src/format/diagnostic";
import { compareVersions } from "../../src/shop/versions";

describe("sizes", () => {
  it.each([
    [1_048_575, "1024 Ko"],
    [1_048_576, "1 Mo"],
    [1_500_000, "1,4 Mo"],
    [100, "1 Ko"],
    [0, "1 Ko"],
    [1536, "2 Ko"],
    [10 * 1_048_576 + 52_428, "10 Mo"],
    [10 * 1_048_576 + 52_429, "10,1 Mo"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe("versions", () => {
  it.each([
    ["0.21.0", "0.20.3", 1],
    ["0.20.3", "0.21.0", -1],
    ["0.19", "0.19.0", 0],
    ["0.9.1", "0.19.0", -10],
    ["1.0", "0.99.99", 1],
  ])("%s against %s: %d", (a, b, difference) => {
    expect(compareVersions(a, b)).toBe(difference);
  });

  it.each([
    ["0.21.0", "0.20.3", "Plus récent que l'app", "b-info"],
    ["0.20.3", "0.21.0", "Mise à jour conseillée", "b-warn"],
    ["0.21", "0.21.0", "À jour", "b-ok"],
    ["0.21.0", null, "Installé", "b-mute"],
    [null, "0.21.0", "Non détecté", "b-err"],
    [null, null, "Non détecté", "b-err"],
  ])("module %s with %s shipped: %s", (installed, shipped, text, look) => {
    expect(moduleBadge(installed, shipped)).toEqual({ text, look });
  });
});

describe("preferences", () => {
  it.each([
    ["0", 1],
    ["", 1],
    ["  ", 1],
    ["abc", 1],
    ["-3", 1],
    ["0.5", 1],
    ["1", 1],
    ["12", 12],
    ["2,5", 2.5],
    ["100", 100],
  ])("%j hours store %d", (text, hours) => {
    expect(staleHoursFromInput(text)).toBe(hours);
  });

  it("offers unshipped states for picking and shipped ones after shipping", () => {
    const state = (id: number, shipped: boolean): OrderState => ({
      id,
      name: `S${id}`,
      color: "#000",
      paid: true,
      shipped,
      delivery: false,
      sendEmail: false,
      closed: false,
    });
    const choices = stateChoices([state(2, false), state(4, true), state(5, true), state(8, false)]);
    expect(choices.prepare.map((s) => s.id)).toEqual([2, 8]);
    expect(choices.shipped.map((s) => s.id)).toEqual([4, 5]);
  });

  it("shows shop URLs without their scheme", () => {
    expect(urlWithoutScheme("https://boutique.fr/")).toBe("boutique.fr/");
    expect(urlWithoutScheme("http://127.0.0.1:8080")).toBe("127.0.0.1:8080");
    expect(urlWithoutScheme("boutique.fr")).toBe("boutique.fr");
  });
});

describe("diagnostic", () => {
  const shop: ShopInfo = {
    name: "Boutique Démo",
    url: "https://shop.example",
    kind: "Webservice",
    station: "Atelier",
    moduleVersion: "0.21.0",
    apiVersion: 1,
    psVersion: "8.1.2",
    phpVersion: "8.1.27",
    capabilities: ["orders", "promos"],
    changeCursor: 42,
    metaError: null,
    products: 1234,
    lastSyncAt: 1773480600,
  };
  const info: SettingsInfo = {
    appVersion: "0.1.0",
    os: "linux",
    arch: "x86_64",
    dataDir: "/home/demo/.local/share/com.calderwick.vardelle",
    cacheBytes: 1_500_000,
    settingsBytes: 4096,
    moduleBundled: { version: "0.20.3", sha256: "ab", bytes: 100 },
    shop,
  };
  const synced = formatDateTime(shop.lastSyncAt);

  it("copies seven lines", () => {
    expect(diagnosticLines(info)).toEqual([
      "Application : 0.1.0 · linux x86_64",
      "Module : 0.21.0 (fourni : 0.20.3) · api 1",
      "PrestaShop : 8.1.2 · PHP 8.1.27",
      "Boutique : https://shop.example · Webservice · poste Atelier",
      `Cache : 1\u202f234 produits · 1,4 Mo · dernière synchro ${synced}`,
      "Capacités : orders, promos",
      "Données : /home/demo/.local/share/com.calderwick.vardelle",
    ]);
  });

  it("writes ? for what is unknown, nothing for an absent kind or station, and 0 products", () => {
    const bare: SettingsInfo = { ...info, moduleBundled: null, shop: null };
    expect(diagnosticLines(bare)).toEqual([
      "Application : 0.1.0 · linux x86_64",
      "Module : ? (fourni : ?) · api ?",
      "PrestaShop : ? · PHP ?",
      "Boutique : ? ·  · poste ",
      "Cache : 0 produits · 1,4 Mo · dernière synchro jamais",
      "Capacités : ",
      "Données : /home/demo/.local/share/com.calderwick.vardelle",
    ]);
    const partial: SettingsInfo = {
      ...info,
      shop: { ...shop, moduleVersion: null, apiVersion: null, psVersion: null, phpVersion: "8.2.0", url: "" },
    };
    expect(diagnosticLines(partial).slice(1, 4)).toEqual([
      "Module : ? (fourni : 0.20.3) · api ?",
      "PrestaShop : ? · PHP 8.2.0",
      "Boutique : ? · Webservice · poste Atelier",
    ]);
  });

  it("shows the rows of the section", () => {
    expect(diagnosticRows(info)).toEqual([
      ["Système", "linux · x86_64"],
      ["Application", "0.1.0"],
      ["Module", "tavoro 0.21.0 · api 1"],
      ["PrestaShop", "8.1.2 · PHP 8.1.27"],
      ["Boutique", "https://shop.example"],
      ["Cache", "1\u202f234 produits · 1,4 Mo"],
      ["Dernière synchro", synced],
      ["Capacités", "orders · promos"],
    ]);
  });
});
