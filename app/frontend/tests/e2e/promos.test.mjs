// The prices and promotions screen in Chromium, on the back end's recorded
// answers (fixtures/): the demo shop's campaigns, one campaign's prices, its
// new dates (refused first), its copy and its deletion; the promo codes, the
// usage of one code and of a visitor's, and the purge of the expired codes.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { servePage } from "./suites.mjs";
import { fixtures, openWorkspace } from "./workspace-script.mjs";

const normalise = (text) => text.replace(/\s/gu, " ");
const overview = fixtures.promos_overview;
const SOLDES = "Soldes été";

function promosScript(change = {}) {
  return {
    promos_overview: { ok: overview },
    campaign_prices: { ok: fixtures.campaign_prices },
    campaign_dates_preview: [
      { err: fixtures["campaign_dates_preview.refused"] },
      { ok: fixtures.campaign_dates_preview },
    ],
    campaign_duplicate_preview: { ok: fixtures.campaign_duplicate_preview },
    campaign_delete_preview: { ok: fixtures.campaign_delete_preview },
    bulk_apply: { ok: fixtures["bulk_apply.purge"] },
    cart_rules: [
      { ok: fixtures.cart_rules },
      { ok: fixtures["cart_rules.usage"] },
      { ok: fixtures["cart_rules.visitor"] },
      { ok: fixtures["cart_rules.after"] },
    ],
    cart_rules_purge_preview: { ok: fixtures.cart_rules_purge_preview },
    orders_list: { ok: fixtures.orders_list },
    save_export: { ok: "/tmp/Vardelle/export.csv" },
    ...change,
  };
}

describe("prices and promotions screen in Chromium", { timeout: 120_000 }, () => {
  let origin;
  let browser;
  servePage((started) => ({ origin, browser } = started));

  test("shows the campaigns and their prices, moves, copies and deletes one", async () => {
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Prix & promos", promosScript());
    const table = page.getByTestId("campaigns-table");
    await table
      .locator("tbody tr")
      .nth(overview.campaigns.length - 1)
      .waitFor();
    assert.equal(
      await page.getByRole("img", { name: "Calendrier des campagnes" }).locator(".tl-bar").count(),
      overview.campaigns.length,
    );
    const soldes = overview.campaigns.find((campaign) => campaign.label === SOLDES);
    assert.ok(soldes, "the recorded overview holds the summer sales");
    const row = table.locator("tr", { hasText: SOLDES });

    // Its prices.
    await row.getByRole("button", { name: SOLDES }).click();
    const prices = page.getByRole("region", { name: "Prix de la campagne" });
    await prices.getByText(`· ${fixtures.campaign_prices.length} prix spécifiques`).waitFor();
    assert.deepEqual((await bridge.commands()).find((call) => call.name === "campaign_prices").args, { label: SOLDES });

    // New dates: the end before the start is refused inside the dialog, then accepted.
    await row.getByRole("button", { name: "Dates" }).click();
    let dialog = page.getByRole("dialog", { name: "Modifier les dates" });
    await dialog.getByLabel("Début").fill("31/07/2025");
    await dialog.getByLabel("Fin").fill("01/07/2025");
    await dialog.getByRole("button", { name: "Aperçu" }).click();
    await dialog.getByRole("alert").getByText("la date de fin précède la date de début", { exact: false }).waitFor();
    await dialog.getByLabel("Début").fill("15/07/2025");
    await dialog.getByLabel("Fin").fill("14/08/2025");
    await dialog.getByRole("button", { name: "Aperçu" }).click();
    const moved = fixtures.campaign_dates_preview;
    dialog = page.getByRole("dialog");
    await dialog
      .getByTestId("dlg-subtitle")
      .getByText(`${moved.lines} prix spécifiques à redater`, { exact: false })
      .waitFor();
    assert.deepEqual(
      (await bridge.commands()).filter((call) => call.name === "campaign_dates_preview").map((call) => call.args),
      [
        { label: SOLDES, from: "2025-07-31", to: "2025-07-01" },
        { label: SOLDES, from: "2025-07-15", to: "2025-08-14" },
      ],
    );
    assert.equal(await dialog.getByTestId("apply").textContent(), `Modifier ${moved.lines} prix`);
    await dialog.getByRole("button", { name: "Annuler" }).click();
    await bridge.waitForCommand("promos_overview", 2);

    // A copy proposes the following period of the same length.
    await row.getByRole("button", { name: "Dupliquer" }).click();
    dialog = page.getByRole("dialog", { name: "Dupliquer la campagne" });
    assert.equal(await dialog.getByLabel("Étiquette de la copie").inputValue(), `${SOLDES} (copie)`);
    await dialog.getByLabel("Étiquette de la copie").fill("Soldes août");
    await dialog.getByLabel("Début").fill("01/08/2025");
    await dialog.getByLabel("Fin").fill("14/08/2025");
    await dialog.getByRole("button", { name: "Aperçu" }).click();
    const copy = fixtures.campaign_duplicate_preview;
    dialog = page.getByRole("dialog");
    await dialog
      .getByTestId("dlg-subtitle")
      .getByText(`${copy.lines} prix spécifiques créés`, { exact: false })
      .waitFor();
    assert.equal(await dialog.getByTestId("apply").textContent(), `Créer ${copy.lines} prix`);
    await dialog.getByRole("button", { name: "Annuler" }).click();

    // Deletion, in danger style.
    await row.getByRole("button", { name: "Supprimer la campagne" }).click();
    dialog = page.getByRole("dialog");
    const removal = fixtures.campaign_delete_preview;
    await dialog.getByText(removal.label).first().waitFor();
    const apply = dialog.getByTestId("apply");
    assert.equal(await apply.textContent(), `Supprimer ${removal.lines} prix`);
    assert.match(await apply.getAttribute("class"), /danger/u);
    await dialog.getByRole("button", { name: "Annuler" }).click();
    assert.deepEqual(problems, []);
  });

  test("new dates the shop refuses come back as typed; cancelling still closes", async () => {
    const refusal = { kind: "Validation", detail: "prix spécifique déjà présent sur cette période" };
    const { page, problems, bridge } = await openWorkspace(
      browser,
      origin,
      "Prix & promos",
      promosScript({ campaign_dates_preview: { ok: fixtures.campaign_dates_preview }, bulk_apply: { err: refusal } }),
    );
    const row = page.getByTestId("campaigns-table").locator("tr", { hasText: SOLDES });
    await row.getByRole("button", { name: "Dates" }).click();
    let dialog = page.getByRole("dialog", { name: "Modifier les dates" });
    await dialog.getByLabel("Début").fill("15/07/2025");
    await dialog.getByLabel("Fin").fill("14/08/2025");
    await dialog.getByRole("button", { name: "Aperçu" }).click();
    const confirm = page.getByRole("dialog");
    await confirm.getByTestId("apply").click();
    await confirm.getByRole("alert").getByText(refusal.detail, { exact: false }).waitFor();
    await confirm.getByRole("button", { name: "Annuler" }).click();
    dialog = page.getByRole("dialog", { name: "Modifier les dates" });
    await dialog.waitFor();
    assert.equal(await dialog.getByLabel("Début").inputValue(), "15/07/2025");
    assert.equal(await dialog.getByLabel("Fin").inputValue(), "14/08/2025");

    // Previewed again and cancelled without applying: everything closes.
    await dialog.getByRole("button", { name: "Aperçu" }).click();
    await page.getByRole("dialog").getByTestId("apply").waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "Annuler" }).click();
    await page.getByRole("dialog").waitFor({ state: "detached" });
    assert.equal((await bridge.names()).filter((name) => name === "bulk_apply").length, 1);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("shows a code's usage and purges the expired unused codes", async () => {
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Prix & promos", promosScript());
    await page.getByRole("tab", { name: "Codes promo" }).click();
    const rules = page.getByTestId("cart-rules");
    await rules
      .locator("tbody tr")
      .nth(fixtures.cart_rules.items.length - 1)
      .waitFor();

    // The usage of rule 3, then the visitor's cart of rule 2.
    await rules.locator('tr[data-rule="3"]').click();
    const usage = page.getByTestId("usage");
    const used = fixtures["cart_rules.usage"];
    await usage.getByRole("tab", { name: `Commandes (${used.orders.length})` }).waitFor();
    await rules.locator('tr[data-rule="2"]').click();
    const visitor = fixtures["cart_rules.visitor"];
    await usage.getByRole("tab", { name: `Commandes (${visitor.orders.length})` }).waitFor();
    await usage.getByRole("tab", { name: /^Paniers/u }).click();
    await usage.getByTestId("usage-carts").getByText("Visiteur").first().waitFor();
    assert.deepEqual(
      (await bridge.commands()).filter((call) => call.name === "cart_rules").map((call) => call.args),
      [{ id: null }, { id: 3 }, { id: 2 }],
    );

    // The purge, judged on the local now.
    const purge = page.getByRole("button", { name: /^Supprimer les périmés non utilisés/u });
    await purge.click();
    const dialog = page.getByRole("dialog", { name: "Supprimer les codes périmés non utilisés" });
    const preview = fixtures.cart_rules_purge_preview;
    await dialog
      .getByTestId("purge-lines")
      .locator("tbody tr")
      .nth(preview.lines.length - 1)
      .waitFor();
    const asked = (await bridge.commands()).find((call) => call.name === "cart_rules_purge_preview").args;
    assert.match(asked.nowLocal, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/u);
    await dialog.getByRole("button", { name: "Exporter la liste (CSV)" }).click();
    await bridge.waitForCommand("save_export");
    const saved = (await bridge.commands()).find((call) => call.name === "save_export").args;
    assert.equal(saved.name, `codes-promo-perimes-${asked.nowLocal.slice(0, 10)}.csv`);
    assert.equal(normalise(await dialog.getByTestId("apply").textContent()), `Supprimer ${preview.lines.length} code`);
    await dialog.getByTestId("apply").click();
    await dialog.getByTestId("purge-result").getByText("1 code supprimé").waitFor();
    assert.deepEqual(
      (await bridge.commands()).filter((call) => call.name === "bulk_apply").map((call) => call.args),
      [{ planId: preview.planId }],
    );
    await bridge.waitForCommand("cart_rules", 4);
    await dialog.getByRole("button", { name: "Fermer" }).last().click();
    assert.deepEqual(problems, []);
  });
});
