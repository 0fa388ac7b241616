// The bulk dialogs and their apply flow in Debian's Chromium, mounted on
// their own page (tests/e2e/apply-entry) built here with the page's code,
// served on loopback with the window's policy, over the shared mock bridge.
//
// Environment (as scripts/test-page.sh sets it; each has a default so the
// file also runs alone): PAGE_MANIFEST (the policy), IPC_INIT (the window's
// IPC script), ARTIFACTS (where screenshots go, when set).

import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { loadFixtures, openPage } from "./mock-bridge.mjs";
import { serveTestPage } from "./suites.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const artifacts = process.env.ARTIFACTS;

async function screenshot(page, name) {
  if (!artifacts) return;
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: join(artifacts, name), timeout: 10_000 });
}
process.env.IPC_INIT ??= join(here, "../../../shell/bridge/ipc-init.js");

const line = (id, reference, name, before, after, alerts = []) => ({
  id,
  reference,
  name,
  wholesalePrice: "8.000000",
  before,
  after,
  afterTtc: String((Number(after) * 1.2).toFixed(6)),
  margin: "35.2",
  alerts,
});

const pricePreview = (planId, patch = {}) => ({
  planId,
  label: "Prix : +10 %",
  selected: 3,
  changed: 3,
  unchanged: 0,
  blocked: 0,
  belowCost: 0,
  bigChange: 0,
  raisedToFloor: 0,
  avgChange: "10.0",
  lines: [
    line(101, "CHEM-01", "Chemise <b>lin</b>", "19.900000", "21.900000"),
    line(102, "PULL-02", "Pull « marin »", "45.000000", "49.900000"),
    line(103, "BOB-03", "Bob", "12.000000", "13.900000", ["big_change"]),
  ],
  ...patch,
});

// The back end's recorded answers (fixtures/): products 2 and 3 of the demo
// shop for the extra-field and cell dialogs, product 1 for the card.
const fixtures = loadFixtures();
const VISIBILITY = {
  both: "Partout",
  catalog: "Catalogue uniquement",
  search: "Recherche uniquement",
  none: "Nulle part",
};

const report = (patch = {}) => ({ ok: 0, conflicts: 0, errors: 0, notSent: 0, stopped: null, problems: [], ...patch });

describe("bulk dialogs in Chromium", { timeout: 120_000 }, () => {
  let origin;
  let browser;
  serveTestPage("apply", (started) => ({ origin, browser } = started));

  const dialogOf = (page) => page.locator("[role=dialog]");
  const applyOf = (page) => page.locator("[data-testid=apply]");

  test("price: preview, apply with progress and stop, result, undo", async () => {
    const { page, problems, requests, bridge } = await openPage(browser, origin, {
      price_preview: [
        { ok: pricePreview(501, { bigChange: 1 }) },
        {
          hold: true,
          ok: pricePreview(502, {
            label: "Prix : -5,5 %",
            avgChange: "-5.5",
            raisedToFloor: 1,
            lines: [line(101, "CHEM-01", "Chemise <b>lin</b>", "19.900000", "18.900000", ["raised_to_floor"])],
          }),
        },
      ],
      bulk_apply: [
        {
          hold: true,
          ok: {
            actionId: 31,
            label: "Prix : -5,5 %",
            report: report({
              ok: 1,
              conflicts: 1,
              notSent: 1,
              stopped: "arrêt demandé",
              problems: [
                { id: 102, status: "conflict", message: "modifié entre-temps (actuel : 44.00)", current: "44.00" },
              ],
            }),
          },
        },
        { ok: { actionId: 32, label: "Annuler « Prix : -5,5 % »", report: report({ ok: 1 }) } },
      ],
      bulk_cancel: { ok: null },
      undo_preview: { ok: { planId: 902, label: "Annuler « Prix : -5,5 % »", lines: 1 } },
    });
    await page.click("[data-open=price]");
    const dialog = dialogOf(page);
    await dialog.locator("[data-testid=kpis]").waitFor();
    assert.equal(await dialog.locator(".dlg-head .title").textContent(), "Modifier le prix");
    assert.equal(await dialog.locator("[data-testid=dlg-subtitle]").textContent(), "3 produits sélectionnés");
    // Shop texts are text, never markup.
    assert.equal(
      await dialog.locator("[data-testid=preview-lines] tbody tr").first().locator("td").nth(1).textContent(),
      "Chemise <b>lin</b>",
    );
    assert.equal(await dialog.locator("[data-testid=preview-lines] b").count(), 3);
    assert.deepEqual(await dialog.locator(".kpi-value").allTextContents(), ["3", "0", "+10,0 %", "1"]);
    await page.waitForFunction(() => !document.querySelector("[data-testid=apply]").disabled);
    assert.equal(await applyOf(page).textContent(), "Appliquer à 3 produits");
    await screenshot(page, "apply-price-edit.png");

    // An unreadable value asks nothing and leaves nothing to apply.
    await dialog.getByLabel("Valeur (négative = baisse)").fill("abc");
    await page.waitForTimeout(400);
    assert.equal(await applyOf(page).isDisabled(), true);
    assert.deepEqual(await bridge.names(), ["price_preview"]);

    await dialog.getByLabel("Valeur (négative = baisse)").fill("-5,5");
    // "Appliquer" waits for the preview of the form as it stands now (held until
    // checked: on a busy machine it could otherwise come back before the check).
    assert.equal(await applyOf(page).isDisabled(), true);
    await bridge.waitForCommand("price_preview", 2);
    assert.equal(await applyOf(page).isDisabled(), true);
    assert.equal(await bridge.release("price_preview"), true);
    await page.waitForFunction(() => !document.querySelector("[data-testid=apply]").disabled);
    assert.equal(await dialog.locator(".alert.warn").textContent(), "1 prix relevés au plancher de marge.");
    assert.equal(await dialog.locator("[data-testid=preview-lines] .badge").textContent(), "Relevé au plancher");

    await applyOf(page).click();
    await dialog.getByText("Exécution par lots…").waitFor();
    assert.equal(await dialog.locator("[data-testid=progress-line]").textContent(), "Envoi du premier lot…");
    assert.equal(await dialog.locator(".dlg-running .bar > div").evaluate((bar) => bar.style.width), "2%");
    assert.equal(await dialog.getByRole("button", { name: "Fermer" }).isDisabled(), true);
    assert.equal(await bridge.emit("bulk-progress", { done: 1, total: 3, batch: 1, batches: 3 }), 1);
    await dialog.getByText("Lot 1 / 3 · 1 / 3 produits").waitFor();
    await screenshot(page, "apply-price-running.png");
    await dialog.getByRole("button", { name: "Arrêter après ce lot" }).click();
    await bridge.waitForCommand("bulk_cancel");
    await bridge.release("bulk_apply");

    await dialog.locator("[data-testid=result-head]").waitFor();
    assert.equal(await dialog.locator("[data-testid=result-head]").textContent(), "Opération interrompuePrix : -5,5 %");
    assert.deepEqual(await dialog.locator("[data-testid=result-badges] .badge").allTextContents(), [
      "1 OK",
      "1 conflits",
      "1 non envoyées",
    ]);
    await dialog.getByText("Arrêt : arrêt demandé").waitFor();
    assert.deepEqual(await dialog.locator("[data-testid=problems] tbody td").allTextContents(), [
      "102",
      "Conflit",
      "modifié entre-temps (actuel : 44.00)",
    ]);
    assert.equal(await page.locator("[data-testid=applied]").textContent(), "1");
    await screenshot(page, "apply-price-done.png");

    await dialog.getByRole("button", { name: "Annuler l'opération" }).click();
    await page.waitForFunction(() =>
      document.querySelector("[data-testid=result-head]")?.textContent.startsWith("Opération terminée"),
    );
    assert.equal(
      await dialog.locator("[data-testid=result-head]").textContent(),
      "Opération terminéeAnnuler « Prix : -5,5 % »",
    );
    assert.deepEqual(await dialog.locator("[data-testid=result-badges] .badge").allTextContents(), ["1 OK"]);
    // An undo is not itself undone from here.
    assert.equal(await dialog.getByRole("button", { name: "Annuler l'opération" }).count(), 0);
    assert.equal(await page.locator("[data-testid=applied]").textContent(), "2");

    const calls = await bridge.commands();
    assert.deepEqual(
      calls.map((call) => [call.name, call.args]),
      [
        [
          "price_preview",
          {
            ids: [101, 102, 103],
            op: { change: "percent", value: "10", base: "ht", rounding: "x90", marginFloor: "25" },
          },
        ],
        [
          "price_preview",
          {
            ids: [101, 102, 103],
            op: { change: "percent", value: "-5.5", base: "ht", rounding: "x90", marginFloor: "25" },
          },
        ],
        ["bulk_apply", { planId: 502 }],
        ["bulk_cancel", {}],
        ["undo_preview", { actionId: 31 }],
        ["bulk_apply", { planId: 902 }],
      ],
    );

    await dialog.locator(".dlg-foot").getByRole("button", { name: "Fermer" }).click();
    assert.equal(await dialogOf(page).count(), 0);
    await page.waitForFunction(() =>
      [...window.__mock.subscriptions.values()].every((s) => s.event !== "bulk-progress"),
    );
    assert.deepEqual(problems, []);
    assert.ok(
      requests.every((url) => url.startsWith(origin)),
      requests.join("\n"),
    );
    await page.close();
  });

  test("price: more than 1000 products asks for the count; a refused apply previews again", async () => {
    const manyLines = Array.from({ length: 2000 }, (_, i) =>
      line(1000 + i, `REF-${i}`, `Produit ${i}`, "10.000000", "11.000000"),
    );
    const { page, problems, bridge } = await openPage(browser, origin, {
      price_preview: [
        { ok: pricePreview(601, { changed: 1201, blocked: 200 }) },
        { ok: pricePreview(602, { changed: 1302, blocked: 300 }) },
        { ok: pricePreview(603, { changed: 8534, blocked: 200, lines: manyLines }) },
      ],
      bulk_apply: [
        { err: { kind: "Validation", detail: "une opération est déjà en cours" } },
        {
          hold: true,
          events: [{ event: "bulk-progress", payload: { batch: 4, batches: 17, done: 2000, total: 8334 } }],
          ok: { actionId: 41, label: "Prix : +10 %", report: report({ ok: 2500, notSent: 5834, stopped: "arrêt" }) },
        },
      ],
    });
    await page.click("[data-open=price]");
    const dialog = dialogOf(page);
    // Counts are written with French digit grouping (a narrow no-break space).
    await dialog.getByText("Tapez 1\u202f001 pour confirmer").waitFor();
    assert.equal(await applyOf(page).textContent(), "Appliquer à 1\u202f001 produits");
    assert.equal(
      await dialog.locator(".alert.err").textContent(),
      "200 prix nuls ou négatifs : ces lignes ne seront pas envoyées.",
    );
    const typed = dialog.getByLabel("Nombre de produits à confirmer");
    await typed.fill("1000");
    assert.equal(await applyOf(page).isDisabled(), true);
    await typed.fill("1 001");
    await page.waitForFunction(() => !document.querySelector("[data-testid=apply]").disabled);

    await applyOf(page).click();
    // The refusal returns to the form with its text; the plan it took is previewed again.
    await dialog.getByText("Données invalides : une opération est déjà en cours").waitFor();
    await bridge.waitForCommand("price_preview", 2);
    await dialog.getByText("Tapez 1\u202f002 pour confirmer").waitFor();
    await dialog.locator(".kpi-value").getByText("1\u202f002").waitFor();
    // The confirmation is asked again for the new plan.
    assert.equal(await applyOf(page).isDisabled(), true);
    await typed.fill("1002");
    await page.waitForFunction(() => !document.querySelector("[data-testid=apply]").disabled);
    assert.deepEqual(await bridge.names(), ["price_preview", "bulk_apply", "price_preview"]);

    // A larger plan: every count of the form, the progress and the result is grouped.
    await dialog.getByLabel("Valeur (négative = baisse)").fill("11");
    await dialog.getByText("Tapez 8\u202f334 pour confirmer").waitFor();
    assert.equal(await applyOf(page).textContent(), "Appliquer à 8\u202f334 produits");
    await dialog.getByText("2\u202f000 premières lignes affichées sur 8\u202f534.").waitFor();
    // Typed with or without its grouping blank, the count confirms.
    await typed.fill("8 334");
    await page.waitForFunction(() => !document.querySelector("[data-testid=apply]").disabled);
    await typed.fill("833");
    assert.equal(await applyOf(page).isDisabled(), true);
    await typed.fill("8334");
    await page.waitForFunction(() => !document.querySelector("[data-testid=apply]").disabled);
    await applyOf(page).click();
    await dialog.getByText("Lot 4 / 17 · 2\u202f000 / 8\u202f334 produits").waitFor();
    await bridge.release("bulk_apply");
    await dialog.locator("[data-testid=result-head]").waitFor();
    assert.deepEqual(await dialog.locator("[data-testid=result-badges] .badge").allTextContents(), [
      "2\u202f500 OK",
      "5\u202f834 non envoyées",
    ]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("price: a 2000-line preview draws the lines in view, in order, down to the last", async () => {
    const lines = Array.from({ length: 2000 }, (_, i) =>
      line(1000 + i, `REF-${i}`, `Produit ${i}`, "10.000000", "11.000000", i === 1999 ? ["big_change"] : []),
    );
    const { page, problems } = await openPage(browser, origin, {
      price_preview: { ok: pricePreview(611, { changed: 2000, selected: 2000, lines }) },
    });
    await page.click("[data-open=price]");
    const table = dialogOf(page).locator("[data-testid=preview-lines]");
    const rows = table.locator("tbody tr");
    await rows.first().waitFor();
    const references = () => rows.evaluateAll((drawn) => drawn.map((row) => row.cells[0].textContent));
    const drawnAtTop = await references();
    assert.ok(drawnAtTop.length < 100, `${drawnAtTop.length} rows drawn`);
    assert.deepEqual(
      drawnAtTop,
      lines.slice(0, drawnAtTop.length).map((l) => l.reference),
    );

    // The scroll bar spans every line: at its end, the last lines, the last one in view.
    const scroller = table.locator("xpath=..");
    await scroller.evaluate((box) => box.scrollTo(0, box.scrollHeight));
    const last = rows.filter({ hasText: "REF-1999" });
    await last.waitFor();
    const drawnAtEnd = await references();
    assert.ok(drawnAtEnd.length < 100, `${drawnAtEnd.length} rows drawn`);
    assert.deepEqual(
      drawnAtEnd,
      lines.slice(2000 - drawnAtEnd.length).map((l) => l.reference),
    );
    const [box, row] = await Promise.all([scroller.boundingBox(), last.boundingBox()]);
    assert.ok(row.y >= box.y && row.y + row.height <= box.y + box.height + 1, JSON.stringify({ box, row }));
    assert.equal(await last.locator(".badge").textContent(), "Écart > 50 %");

    // Half-way down, the lines in view are those at that height.
    await scroller.evaluate((box) => box.scrollTo(0, box.scrollHeight / 2));
    await rows
      .filter({ hasText: /^REF-10\d\d/ })
      .first()
      .waitFor();
    assert.ok(!(await references()).includes("REF-0"));
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("stock: only whole quantities are previewed; the value dialog shows a blocking reason", async () => {
    const fieldPreview = (planId, patch = {}) => ({
      planId,
      label: "Stock : -1 sur 2 produits",
      selected: 3,
      changed: 2,
      unchanged: 1,
      negative: 1,
      blockedReason: null,
      lines: [
        { id: 101, reference: "CHEM-01", name: "Chemise", before: "4", after: "3" },
        { id: 102, reference: "PULL-02", name: "Pull", before: "0", after: "-1" },
      ],
      ...patch,
    });
    const { page, problems, bridge } = await openPage(browser, origin, {
      field_preview: [
        { ok: fieldPreview(701) },
        { ok: fieldPreview(702, { label: "EAN13", blockedReason: "EAN13 3700000000001 en double", changed: 1 }) },
      ],
    });
    await page.click("[data-open=stock]");
    const dialog = dialogOf(page);
    await dialog.locator("[data-testid=kpis]").waitFor();
    assert.deepEqual(await dialog.locator(".kpi-label").allTextContents(), [
      "Produits modifiés",
      "Déjà dans cet état",
      "Stock négatif",
    ]);
    assert.equal(await dialog.locator("td.neg").textContent(), "-1");
    await screenshot(page, "apply-stock.png");
    assert.equal(await applyOf(page).textContent(), "Stock : -1 sur 2 produits");
    await dialog.getByLabel("Quantité").fill("+3");
    await page.waitForTimeout(300);
    assert.equal(await applyOf(page).isDisabled(), true);
    assert.deepEqual(await bridge.names(), ["field_preview"]);
    await dialog.getByRole("button", { name: "Annuler" }).click();

    await page.click("[data-open=value]");
    await dialog.getByText("Corriger pour continuer").waitFor();
    assert.equal(await dialog.locator("[data-testid=blocked]").textContent(), "Bloqué : EAN13 3700000000001 en double");
    assert.equal(await applyOf(page).isDisabled(), true);
    const calls = await bridge.commands();
    assert.deepEqual(
      calls.map((call) => call.args.op),
      [
        { kind: "stock", mode: "adjust", value: -1, floorZero: true },
        { kind: "value", field: "ean13", value: "", onlyIfEmpty: false },
      ],
    );
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("extra fields: absent fields are greyed, the preview is asked, a change drops it", async () => {
    const { page, problems, bridge } = await openPage(browser, origin, {
      extra_fields: { ok: fixtures.extra_fields },
      extra_preview: [{ ok: fixtures.extra_preview }, { ok: fixtures["extra_preview.upc"] }],
      bulk_apply: { ok: fixtures["bulk_apply.extra"] },
    });
    await page.click("[data-open=extra]");
    const dialog = dialogOf(page);
    await dialog.getByText("Choisissez le champ et la valeur, puis « Aperçu ».").waitFor();
    await page.waitForFunction(() => !document.querySelector("[role=dialog] .dlg-form .btn").disabled);
    // The recorded shop is a PrestaShop without "mpn".
    assert.equal(await dialog.locator("option[value=mpn]").textContent(), "MPN (absent de cette version)");
    assert.equal(await dialog.locator("option[value=mpn]").isDisabled(), true);
    await dialog.getByLabel("Nouvelle valeur").selectOption("catalog");
    await dialog.getByRole("button", { name: "Aperçu" }).click();
    await dialog.locator("[data-testid=preview-lines]").waitFor();
    assert.deepEqual(
      await dialog.locator("[data-testid=preview-lines] tbody td").allTextContents(),
      fixtures.extra_preview.lines.flatMap((line) => [
        line.reference,
        line.name,
        VISIBILITY[line.before],
        VISIBILITY[line.after],
      ]),
    );
    await screenshot(page, "apply-extra.png");
    await dialog.getByLabel("Champ").selectOption("upc");
    await dialog.getByText("Choisissez le champ et la valeur, puis « Aperçu ».").waitFor();
    assert.equal(await applyOf(page).isDisabled(), true);
    assert.equal(await dialog.getByLabel("Nouvelle valeur").inputValue(), "");
    assert.equal(
      await dialog.getByLabel("Nouvelle valeur").getAttribute("placeholder"),
      "12 chiffres · vide = effacer",
    );
    await dialog.getByLabel("Nouvelle valeur").fill("012345678905");
    await dialog.getByLabel("Uniquement si le champ est vide").check();
    await dialog.getByRole("button", { name: "Aperçu" }).click();
    await dialog.getByText("Déjà à cette valeur ou renseignés").waitFor();
    await applyOf(page).click();
    await dialog.getByText("Opération terminée").waitFor();
    const calls = await bridge.commands();
    assert.deepEqual(
      calls.map((call) => [call.name, call.args]),
      [
        ["extra_fields", {}],
        ["extra_preview", { ids: [2, 3], field: "visibility", value: "catalog", onlyIfEmpty: false }],
        ["extra_preview", { ids: [2, 3], field: "upc", value: "012345678905", onlyIfEmpty: true }],
        ["bulk_apply", { planId: fixtures["extra_preview.upc"].planId }],
      ],
    );
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("cell edits: checked once, errors listed, no typed confirmation", async () => {
    const { page, problems, bridge } = await openPage(browser, origin, {
      cells_preview: { ok: fixtures.cells_preview },
    });
    await page.click("[data-open=cells]");
    const dialog = dialogOf(page);
    await dialog.getByText("1 modification · 0 inchangée · 1 erreur ignorée").waitFor();
    assert.equal(await dialog.locator(".dlg-head .title").textContent(), "Coller dans « Prix HT »");
    assert.deepEqual(await dialog.locator("tbody tr.bad td").allTextContents(), [
      "PLA-60",
      "Prix HT",
      "",
      "abc",
      "« abc » : montant attendu",
    ]);
    assert.deepEqual(await dialog.locator("tbody tr:not(.bad) td").allTextContents(), [
      "MUG-001",
      "Prix HT",
      "9.900000",
      "12.600000",
      "",
    ]);
    assert.equal(await applyOf(page).textContent(), "Cellules : 1 valeur modifiée");
    await screenshot(page, "apply-cells.png");
    await page.waitForFunction(() => !document.querySelector("[data-testid=apply]").disabled);
    assert.deepEqual(await bridge.commands(), [
      {
        name: "cells_preview",
        args: {
          edits: [
            { id: 2, column: "price", value: "12,60" },
            { id: 3, column: "price", value: "abc" },
          ],
        },
      },
    ]);
    assert.deepEqual(problems, []);
    await page.close();
  });
  test("new campaign: previewed 400 ms after the last change, a unit clears it, applied", async () => {
    const fixtures = loadFixtures();
    const recorded = fixtures.promo_preview;
    const { page, problems, bridge } = await openPage(browser, origin, {
      promos_overview: { ok: fixtures.promos_overview },
      promo_preview: { ok: recorded },
      bulk_apply: { ok: { actionId: 41, label: recorded.label, report: report({ ok: recorded.created }) } },
    });
    await page.click("[data-open=promo]");
    const dialog = dialogOf(page);
    await dialog.getByText("5 produits sélectionnés").waitFor();
    await dialog.getByText("Donnez une étiquette à la campagne pour voir l'aperçu.").waitFor();
    // The value with its unit goes in first: every form filled on the way is then
    // one that asks no preview, however slowly the fields follow one another.
    await dialog.getByLabel("Valeur de réduction").fill("12,5%");
    await dialog.getByLabel("Étiquette de campagne").fill("Soldes été");
    await dialog.getByLabel("Du", { exact: true }).fill("10/07/2025");
    await dialog.getByLabel("Au", { exact: true }).fill("20/07/2025");
    await dialog.getByLabel("Arrondi TTC").selectOption("x90");
    await page.waitForTimeout(600);
    assert.equal((await bridge.commands()).filter((call) => call.name === "promo_preview").length, 0);
    await dialog.getByLabel("Valeur de réduction").fill("20");
    await dialog.getByTestId("promo-lines").waitFor();
    const previews = (await bridge.commands()).filter((call) => call.name === "promo_preview");
    assert.equal(previews.length, 1);
    assert.deepEqual(previews[0].args, {
      ids: [1, 2, 5, 42, 55],
      op: {
        campaign: "Soldes été",
        kind: "percent",
        value: "20",
        from: "2025-07-10",
        to: "2025-07-20",
        groupId: 0,
        countryId: 0,
        fromQuantity: 1,
        rounding: "x90",
        floorAtCost: true,
      },
    });
    assert.equal(await dialog.locator("[data-testid=promo-lines] tbody tr").count(), recorded.lines.length);
    await page.waitForFunction(() => !document.querySelector("[data-testid=apply]").disabled);
    const plural = recorded.created >= 2 ? "s" : "";
    assert.equal(await applyOf(page).textContent(), `Créer ${recorded.created} prix spécifique${plural}`);
    await applyOf(page).click();
    await dialog.getByTestId("result-head").waitFor();
    assert.deepEqual(
      (await bridge.commands()).filter((call) => call.name === "bulk_apply").map((call) => call.args),
      [{ planId: recorded.planId }],
    );
    assert.equal(await page.getByTestId("applied").textContent(), "1");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("product card: two fields saved in one plan, undone, no closing from inside", async () => {
    const detail = fixtures.product_detail;
    const { page, problems, bridge } = await openPage(browser, origin, {
      product_detail: [{ ok: detail }, { ok: fixtures["product_detail.after"] }, { ok: detail }],
      cells_preview: { ok: fixtures["cells_preview.card"] },
      bulk_apply: [{ ok: fixtures["bulk_apply.cells"] }, { ok: fixtures["bulk_apply.cells_undo"] }],
      undo_preview: { ok: fixtures["undo_preview.cells"] },
      product_texts: { ok: fixtures["product_texts.card"] },
      combinations_info: { ok: fixtures.combinations_info },
    });
    await page.click("[data-open=product]");
    const card = page.locator("[role=dialog][aria-label='Fiche produit']");
    await card.getByTestId("card-name").getByText(detail.name).waitFor();
    assert.equal(
      await card.getByTestId("card-subtitle").textContent(),
      `#1 · ${detail.reference} · ${detail.category}`,
    );
    assert.deepEqual(
      await card.getByTestId("card-categories").locator(".tag").allTextContents(),
      detail.categories.map(([, path]) => path),
    );
    assert.equal(await card.locator(".tag.def").getAttribute("title"), "Catégorie par défaut");
    const save = card.getByRole("button", { name: /^Enregistrer/ });
    // The same price with a decimal comma and trailing zeros is no modification.
    await card.getByLabel("Prix HT").fill("19,90");
    assert.equal(await save.textContent(), "Enregistrer");
    assert.equal(await save.isDisabled(), true);
    // A click inside the card never closes it.
    await card.locator(".pc-body").click({ position: { x: 5, y: 5 } });
    await card.getByLabel("Référence").fill("TS-ETE-02 ");
    await card.getByLabel("Prix HT").fill("21,5");
    assert.equal(await save.textContent(), "Enregistrer (2)");
    await save.click();
    await card.getByTestId("card-message").getByText("Enregistré.").waitFor();
    await card.getByRole("tab", { name: `Historique · ${fixtures["product_detail.after"].history.length}` }).waitFor();
    await screenshot(page, "product-card.png");
    await card.getByTestId("card-message").getByRole("button", { name: "Annuler" }).click();
    await card.getByTestId("card-message").getByText("Annulé.").waitFor();
    assert.equal(await card.getByTestId("card-message").getByRole("button").count(), 0);

    await card.getByRole("tab", { name: "Textes" }).click();
    await card.getByTestId("card-texts").first().waitFor();
    assert.equal(await card.getByTestId("card-texts").count(), fixtures["product_texts.card"].items.length);
    await card.getByRole("button", { name: "Modifier les textes…" }).click();
    assert.equal(await page.getByTestId("asked").textContent(), "texts");
    await card.getByRole("tab", { name: "Déclinaisons" }).click();
    const combinations = card.getByTestId("combinations-tab");
    await combinations.locator("tbody tr").nth(5).waitFor();
    assert.deepEqual(await combinations.locator("tbody tr").first().locator("td").allTextContents(), [
      "S · Rouge",
      "TS-ETE-01-1-10",
      "",
      "0,00",
      "3",
      "✓",
    ]);
    await combinations.getByRole("button", { name: "Générer des déclinaisons…" }).click();
    assert.equal(await page.getByTestId("asked").textContent(), "combinations");

    const names = (await bridge.commands()).map((call) => call.name);
    assert.deepEqual(names.filter((name) => name === "cells_preview").length, 1);
    const sent = (await bridge.commands()).find((call) => call.name === "cells_preview").args;
    assert.deepEqual(sent, {
      edits: [
        { id: 1, column: "reference", value: "TS-ETE-02" },
        { id: 1, column: "price", value: "21,5" },
      ],
    });
    // Escape inside the card closes it.
    await card.getByRole("tab", { name: "Général" }).click();
    await card.getByLabel("Nom").press("Escape");
    await card.waitFor({ state: "detached" });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("product card: a save the shop refuses keeps what was typed", async () => {
    const detail = fixtures.product_detail;
    const refused = {
      ...fixtures["bulk_apply.cells"],
      report: {
        ...fixtures["bulk_apply.cells"].report,
        ok: 0,
        errors: 1,
        problems: [{ id: 1, status: "error", message: "référence refusée par la boutique", current: null }],
      },
    };
    const { page, problems, bridge } = await openPage(browser, origin, {
      product_detail: { ok: detail },
      cells_preview: { ok: fixtures["cells_preview.card"] },
      bulk_apply: { ok: refused },
    });
    await page.click("[data-open=product]");
    const card = page.locator("[role=dialog][aria-label='Fiche produit']");
    await card.getByTestId("card-name").getByText(detail.name).waitFor();
    await card.getByLabel("Référence").fill("TS-ETE-02");
    await card.getByLabel("Prix HT").fill("21,5");
    await card.getByRole("button", { name: "Enregistrer (2)" }).click();
    await card.getByTestId("card-message").getByText("référence refusée par la boutique").waitFor();
    // The detail is read again, the form is not.
    await bridge.waitForCommand("product_detail", 2);
    await page.waitForTimeout(100);
    assert.equal(await card.getByLabel("Référence").inputValue(), "TS-ETE-02");
    assert.equal(await card.getByLabel("Prix HT").inputValue(), "21,5");
    assert.equal(await card.getByRole("button", { name: "Enregistrer (2)" }).isEnabled(), true);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
