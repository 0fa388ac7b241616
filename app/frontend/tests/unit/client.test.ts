import { renderToStaticMarkup } from "react-dom/server";
import { createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createCommandClient, errorText, isAppError, thumbnailUrl, VIEWS_NOT_READ } from "../../src/api";
import { busyCount, busyLabel, watchBusy } from "../../src/state/busy";
import { BusyIndicatorView } from "../../src/state/BusyIndicator";
import { FakeIpc } from "./fakeIpc";

let ipc: FakeIpc;
beforeEach(() => {
  ipc = new FakeIpc();
  vi.stubGlobal("window", { __TAVO_IPC__: ipc });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

// Every command of the back end: the client method, the command name and its
// argument keys in order. Positional arguments must land under these keys.
// Run in order: views_set is refused until views_get answered after an opening.
const COMMANDS: Array<[string, string, string[]]> = [
  ["listProfiles", "list_profiles", []],
  ["saveProfile", "save_profile", ["input"]],
  ["deleteProfile", "delete_profile", ["id"]],
  ["testConnection", "test_connection", ["input"]],
  ["requirements", "requirements", []],
  ["moduleStatus", "module_status", []],
  ["moduleZipSave", "module_zip_save", []],
  ["settingsInfo", "settings_info", []],
  ["settingsBackup", "settings_backup", []],
  ["prefsGet", "prefs_get", []],
  ["prefsSet", "prefs_set", ["prefs"]],
  ["viewsGet", "views_get", []],
  ["updateCheck", "update_check", []],
  ["updateSetChannel", "update_set_channel", ["channel"]],
  ["updateInstall", "update_install", []],
  ["catalogOpen", "catalog_open", ["profileId"]],
  ["viewsGet", "views_get", []],
  ["viewsSet", "views_set", ["views"]],
  ["catalogSync", "catalog_sync", ["full"]],
  ["catalogQuery", "catalog_query", ["query"]],
  ["catalogPositions", "catalog_positions", ["query", "ids"]],
  ["catalogSelection", "catalog_selection", ["query", "ranges", "hidden"]],
  ["catalogExport", "catalog_export", ["query", "ids", "columns"]],
  ["productDetail", "product_detail", ["id"]],
  ["cellsPreview", "cells_preview", ["edits"]],
  ["pricePreview", "price_preview", ["ids", "op"]],
  ["fieldPreview", "field_preview", ["ids", "op"]],
  ["extraFields", "extra_fields", []],
  ["extraPreview", "extra_preview", ["ids", "field", "value", "onlyIfEmpty"]],
  ["categoryTree", "category_tree", ["ids"]],
  ["categoryPreview", "category_preview", ["ids", "op"]],
  ["textsLanguages", "texts_languages", []],
  ["textsPreview", "texts_preview", ["ids", "op"]],
  ["productTexts", "product_texts", ["id"]],
  ["productsDuplicatePreview", "products_duplicate_preview", ["ids", "nameSuffix", "referenceSuffix", "images"]],
  ["productsCopyImagesPreview", "products_copy_images_preview", ["ids", "source"]],
  ["bulkApply", "bulk_apply", ["planId"]],
  ["bulkCancel", "bulk_cancel", []],
  ["undoPreview", "undo_preview", ["actionId"]],
  ["journalList", "journal_list", []],
  ["journalDetail", "journal_detail", ["actionId", "kind"]],
  ["journalExport", "journal_export", ["actionId", "kind"]],
  ["journalRetryPreview", "journal_retry_preview", ["actionId", "force"]],
  ["categoriesList", "categories_list", []],
  ["categoryTexts", "category_texts", ["id"]],
  ["categoryTextsPreview", "category_texts_preview", ["id", "texts"]],
  ["categoryImagePreview", "category_image_preview", ["id", "data"]],
  ["categoryEditPreview", "category_edit_preview", ["edit"]],
  ["combinationsInfo", "combinations_info", ["productId"]],
  ["combinationsGenerate", "combinations_generate", ["productId", "values", "template", "quantity", "eanPrefix"]],
  ["combinationsPlan", "combinations_plan", ["productId", "drafts"]],
  ["combosGrid", "combos_grid", ["productIds"]],
  ["combosPreview", "combos_preview", ["productIds", "comboIds", "op"]],
  ["combosImagesPreview", "combos_images_preview", ["productIds", "comboIds", "images"]],
  ["ordersList", "orders_list", ["since"]],
  ["ordersListLive", "orders_list_live", []],
  ["salesSync", "sales_sync", ["full"]],
  ["orderLines", "order_lines", ["ids"]],
  ["orderDetail", "order_detail", ["id"]],
  ["ordersStatePreview", "orders_state_preview", ["ids", "stateId", "email", "skipShipped"]],
  ["ordersTrackingPreview", "orders_tracking_preview", ["text", "shipState", "email", "overwrite"]],
  ["orderTrackingPlan", "order_tracking_plan", ["id", "tracking"]],
  ["ordersLock", "orders_lock", ["ids", "op"]],
  ["ordersPdf", "orders_pdf", ["ids", "kind", "mode", "from", "to"]],
  ["reportSales", "report_sales", ["from", "to"]],
  ["reportStock", "report_stock", []],
  ["accountingSettings", "accounting_settings", []],
  ["accountingSettingsSave", "accounting_settings_save", ["settings"]],
  ["accountingPreview", "accounting_preview", ["from", "to", "settings"]],
  ["accountingExport", "accounting_export", ["from", "to", "settings", "format", "what"]],
  ["customersList", "customers_list", []],
  ["customerDetail", "customer_detail", ["id"]],
  ["customersByProduct", "customers_by_product", ["productId", "attributeId", "from", "to", "validOnly"]],
  ["customersGroupsPreview", "customers_groups_preview", ["ids", "add", "remove"]],
  ["customersNewsletterPreview", "customers_newsletter_preview", ["ids", "on"]],
  ["groupsList", "groups_list", []],
  ["groupEditPreview", "group_edit_preview", ["edit"]],
  ["promosOverview", "promos_overview", []],
  ["promoPreview", "promo_preview", ["ids", "op"]],
  ["campaignPrices", "campaign_prices", ["label"]],
  ["campaignDeletePreview", "campaign_delete_preview", ["label"]],
  ["campaignDatesPreview", "campaign_dates_preview", ["label", "from", "to"]],
  ["campaignDuplicatePreview", "campaign_duplicate_preview", ["label", "newLabel", "from", "to"]],
  ["cartRuleUsage", "cart_rules", ["id"]],
  ["cartRulesPurgePreview", "cart_rules_purge_preview", ["nowLocal"]],
  ["importOpen", "import_open", ["name", "data"]],
  ["importProfileSave", "import_profile_save", ["name", "mapping", "key"]],
  ["importPreview", "import_preview", ["options"]],
  ["importErrorsExport", "import_errors_export", ["options"]],
  ["customerImportPreview", "customer_import_preview", ["mapping"]],
  ["saveExport", "save_export", ["name", "content"]],
];

describe("command client", () => {
  it("reaches all 90 commands, each argument under its key", async () => {
    const client = createCommandClient() as unknown as Record<string, (...args: unknown[]) => Promise<unknown>>;
    for (const [method, command, keys] of COMMANDS) {
      ipc.calls = [];
      const values = keys.map((key, index) => `${key}#${index}`);
      await client[method](...values);
      const expected = Object.fromEntries(keys.map((key, index) => [key, values[index]]));
      expect(ipc.calls, method).toEqual([[command, expected]]);
    }
    expect(new Set(COMMANDS.map(([, command]) => command)).size).toBe(90);
  });

  it("fills the arguments that screens leave out", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(Date.UTC(2025, 2, 31, 0, 30));
    const client = createCommandClient();
    await client.ordersList();
    await client.ordersList("2024-01-01");
    await client.ordersPdf([4], "invoice", "save");
    await client.cartRules();
    await client.listProfiles();
    expect(ipc.calls).toEqual([
      ["orders_list", { since: "2024-12-31" }],
      ["orders_list", { since: "2024-01-01" }],
      ["orders_pdf", { ids: [4], kind: "invoice", mode: "save", from: null, to: null }],
      ["cart_rules", { id: null }],
      ["list_profiles", {}],
    ]);
  });

  it("sends records as given and passes results and failures on unchanged", async () => {
    const client = createCommandClient();
    const op = { change: "percent", value: "-10", base: "ttc", rounding: "x90", marginFloor: null } as const;
    const preview = { planId: 17, label: "Prix : −10 %", selected: 2, lines: [] };
    ipc.answers.set("price_preview", async () => preview);
    await expect(client.pricePreview([3, 5], op)).resolves.toBe(preview);
    expect(ipc.calls[0]).toEqual(["price_preview", { ids: [3, 5], op }]);

    const conflict = { kind: "Conflict", detail: 3 };
    ipc.answers.set("bulk_apply", () => Promise.reject(conflict));
    await expect(client.bulkApply(17)).rejects.toBe(conflict);
    ipc.answers.set("catalog_sync", () => Promise.reject("invalid args `full` for command `catalog_sync`: …"));
    await expect(client.catalogSync(true)).rejects.toMatch(/^invalid args/);
  });

  it("writes saved views only once they were read for the open shop", async () => {
    const client = createCommandClient();
    await expect(client.viewsSet("{}")).rejects.toThrow(VIEWS_NOT_READ);
    await client.catalogOpen("p1");
    await expect(client.viewsSet("{}")).rejects.toThrow(VIEWS_NOT_READ);
    await client.viewsGet();
    await client.viewsSet('{"views":[]}');

    // A read that began before another shop was opened answers for the old shop.
    const pending = ipc.defer("views_get");
    const staleRead = client.viewsGet();
    await client.catalogOpen("p2");
    pending.resolve('{"views":[1]}');
    await staleRead;
    await expect(client.viewsSet("{}")).rejects.toThrow(VIEWS_NOT_READ);
    // A failed read unlocks nothing either.
    ipc.answers.set("views_get", () => Promise.reject({ kind: "Server", detail: "journal : disk I/O error" }));
    await expect(client.viewsGet()).rejects.toMatchObject({ kind: "Server" });
    await expect(client.viewsSet("{}")).rejects.toThrow(VIEWS_NOT_READ);

    expect(ipc.calls.filter(([name]) => name === "views_set")).toEqual([["views_set", { views: '{"views":[]}' }]]);
  });
});

describe("busy count", () => {
  it("counts only calls slower than 300 ms, until each ends either way", async () => {
    vi.useFakeTimers();
    const client = createCommandClient();
    const seen: number[] = [];
    const stop = watchBusy(() => seen.push(busyCount()));

    ipc.answers.set("requirements", () => new Promise((resolve) => setTimeout(resolve, 299, {})));
    const quick = client.requirements();
    await vi.advanceTimersByTimeAsync(299);
    await quick;
    expect(seen).toEqual([]);

    const sync = ipc.defer("catalog_sync");
    const query = ipc.defer("catalog_query");
    const status = ipc.defer("module_status");
    const calls = [client.catalogSync(false), client.catalogQuery({ offset: 0, limit: 50 }), client.moduleStatus()];
    await vi.advanceTimersByTimeAsync(300);
    expect(busyCount()).toBe(3);
    query.reject({ kind: "Network", detail: "délai dépassé" });
    await expect(calls[1]).rejects.toMatchObject({ kind: "Network" });
    expect(busyCount()).toBe(2);
    sync.resolve({});
    status.resolve({});
    await Promise.all([calls[0], calls[2]]);
    expect(busyCount()).toBe(0);
    expect(seen).toEqual([1, 2, 3, 2, 1, 0]);
    stop();
  });

  it.each([
    [0, ""],
    [
      1,
      '<div class="busy-bar" aria-hidden="true"></div><div class="busy-pill" role="status" aria-live="polite"><span class="spinner" aria-hidden="true"></span>Chargement…</div>',
    ],
  ])("the indicator for %i call(s)", (count, html) => {
    expect(renderToStaticMarkup(createElement(BusyIndicatorView, { count }))).toBe(html);
  });

  it.each([
    [1, "Chargement…"],
    [2, "Chargement… (2)"],
    [3, "Chargement… (3)"],
  ])("the pill reads for %i calls: %s", (count, text) => {
    expect(busyLabel(count)).toBe(text);
  });
});

describe("error text", () => {
  it.each([
    [{ kind: "Conflict", detail: 3 }, "Lignes modifiées entre-temps : 3"],
    [{ kind: "Auth", detail: "jeton refusé" }, "Accès refusé : jeton refusé"],
    [{ kind: "Server", detail: "journal : disk I/O error" }, "Erreur de la boutique : journal : disk I/O error"],
    [
      { kind: "ModuleOutdated", detail: { required: "0.20.0", installed: "0.19.2" } },
      "Module à mettre à jour : 0.20.0 requis",
    ],
    ["Command catalog_qery not found", "Command catalog_qery not found"],
    [new Error(VIEWS_NOT_READ), VIEWS_NOT_READ],
  ])("%j reads %s", (failure, text) => {
    expect(errorText(failure)).toBe(text);
  });

  it.each([
    [{ kind: "Conflict", detail: 2 }, true],
    ["Command x not found", false],
    [new Error("x"), false],
    [null, false],
  ])("%j is an AppError: %s", (failure, expected) => {
    expect(isAppError(failure)).toBe(expected);
  });
});

describe("thumbnail address", () => {
  it.each([
    [
      "p1700000000000",
      42,
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15",
      "tavo-thumb://localhost/p1700000000000/42",
    ],
    ["ma boutique/2", 7, "AppleWebKit/605.1.15", "tavo-thumb://localhost/ma%20boutique%2F2/7"],
    ["p1", 9, "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/120", "http://tavo-thumb.localhost/p1/9"],
  ])("%s / %i", (profileId, imageId, userAgent, url) => {
    expect(thumbnailUrl(profileId, imageId, userAgent)).toBe(url);
  });
});
