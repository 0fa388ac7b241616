// The accounting panel of the reports screen in Chromium, on the back end's
// recorded answers (fixtures/): the demo shop's January 2025 with its default
// chart of accounts, a FEC export of the sales, then the same month left
// unbalanced by one invoice.

import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import { sentCall } from "./mock-bridge.mjs";
import { servePage } from "./suites.mjs";
import { fixtures, openWorkspace } from "./workspace-script.mjs";

const artifacts = process.env.ARTIFACTS;
const normalise = (text) => text.replace(/\s/gu, " ");

async function openPanel(browser, origin, change) {
  const opened = await openWorkspace(browser, origin, "Rapports", {
    report_sales: { ok: fixtures.report_sales },
    accounting_settings: { ok: fixtures.accounting_settings },
    accounting_preview: { ok: fixtures.accounting_preview },
    accounting_export: { ok: fixtures.accounting_export },
    ...change,
  });
  const { page } = opened;
  await page.getByRole("tab", { name: "Comptabilité" }).click();
  await page.getByLabel("Du", { exact: true }).fill("01/01/2025");
  await page.getByLabel("au", { exact: true }).fill("31/01/2025");
  return opened;
}

const previews = async (bridge) => (await bridge.commands()).filter((call) => call.name === "accounting_preview");

// The preview asked for January 2025 (the first one covers the initial preset).
const januaryPreview = (bridge) =>
  sentCall(bridge, "accounting_preview", (args) => args.from === "2025-01-01" && args.to === "2025-01-31");

describe("accounting panel in Chromium", { timeout: 90_000 }, () => {
  let origin;
  let browser;
  servePage((started) => ({ origin, browser } = started));

  test("previews January 2025, re-previews an unsaved account and writes the FEC", async () => {
    const { page, problems, bridge } = await openPanel(browser, origin);
    const asked = await januaryPreview(bridge);
    assert.deepEqual(asked.settings, fixtures.accounting_settings);
    await page.getByTestId("balance").getByText("Équilibré").waitFor();
    await page.getByText("Numéros de facture absents de la période : 103").waitFor();
    assert.match(normalise(await page.getByTestId("by-rate").textContent()), /5,5 %/u);
    assert.match(normalise(await page.getByTestId("entries").textContent()), /Totaux\s*479,90\s*479,90/u);
    await page.getByRole("tab", { name: "Encaissements (3)" }).click();
    assert.match(normalise(await page.getByTestId("entries").textContent()), /435,90/u);

    // An account edited in the chart re-runs the preview without saving it.
    const before = (await previews(bridge)).length;
    await page.getByRole("button", { name: "Plan de comptes" }).click();
    await page.getByLabel("Clients (collectif)").fill("411100");
    await bridge.waitForCommand("accounting_preview", before + 1);
    assert.equal((await previews(bridge)).at(-1).args.settings.customerAccount, "411100");
    assert.equal((await bridge.commands()).filter((call) => call.name === "accounting_settings_save").length, 0);

    await page.getByRole("button", { name: "Journal des ventes" }).click();
    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      await page.screenshot({ path: join(artifacts, "accounting.png"), fullPage: true });
    }
    await page.getByTestId("written").getByText(`Fichier écrit : ${fixtures.accounting_export}`).waitFor();
    const exported = (await bridge.commands()).find((call) => call.name === "accounting_export").args;
    assert.equal(exported.format, "fec");
    assert.equal(exported.what, "sales");
    assert.equal(exported.settings.customerAccount, "411100");
    assert.deepEqual(problems, []);
  });

  test("an unbalanced month is shown and its export refused with the back end's text", async () => {
    const { page, problems, bridge } = await openPanel(browser, origin, {
      accounting_preview: { ok: fixtures["accounting_preview.unbalanced"] },
      accounting_export: { err: fixtures["accounting_export.unbalanced"] },
    });
    await januaryPreview(bridge);
    await page.getByTestId("balance").getByText("Déséquilibré").waitFor();
    await page.getByText("Facture FA000104 déséquilibrée de 0.10 € : vérifiez-la dans PrestaShop").waitFor();
    await page.getByRole("button", { name: "Journal des ventes" }).click();
    await page
      .getByTestId("export-error")
      .getByText("journal déséquilibré (débit 480.00 ≠ crédit 479.90) : voir les anomalies")
      .waitFor();
    assert.deepEqual(problems, []);
  });
});
