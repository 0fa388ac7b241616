// The orders screen, the order card, the state dialog and the reports in
// Chromium, on the back end's recorded answers (fixtures/): the demo shop's
// first sales copy, its six orders, orders 4, 5 and 6 moved to "Expédié"
// without e-mail, then the sales report of the same copy.

import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import { servePage } from "./suites.mjs";
import { fixtures, openWorkspace } from "./workspace-script.mjs";

const artifacts = process.env.ARTIFACTS;
const normalise = (text) => text.replace(/\s/gu, " ");
const list = fixtures.orders_list;
const moved = [4, 5, 6];

function ordersScript() {
  const progress = fixtures["sales-progress"].map((payload) => ({ event: "sales-progress", payload }));
  return {
    orders_list: [{ ok: list }, { ok: list }, { ok: fixtures["orders_list.after"] }],
    sales_sync: [{ ok: fixtures.sales_sync, events: progress, delayMs: 50 }, { ok: fixtures["sales_sync.after"] }],
    order_lines: { ok: fixtures.order_lines },
    order_detail: { ok: fixtures.order_detail },
    orders_state_preview: { ok: fixtures.orders_state_preview },
    bulk_apply: { ok: fixtures["bulk_apply.orders"] },
    orders_tracking_preview: { ok: fixtures.orders_tracking_preview },
    report_sales: { ok: fixtures.report_sales },
    report_stock: { ok: fixtures.report_stock },
  };
}

describe("orders screen in Chromium", { timeout: 90_000 }, () => {
  let origin;
  let browser;
  servePage((started) => ({ origin, browser } = started));

  test("lists the copied orders, moves three to « Expédié » and shows the card and the report", async () => {
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Commandes", ordersScript());
    const table = page.getByTestId("orders-table");
    await table.locator("tbody tr").nth(5).waitFor();
    // The list is loaded, the copy synchronised, and the list loaded again.
    await bridge.waitForCommand("orders_list", 2);
    assert.deepEqual(
      (await bridge.commands()).filter((call) => call.name === "sales_sync").map((call) => call.args),
      [{ full: false }],
    );
    // 09:30 UTC, shown in Paris.
    await page.getByTestId("copy-time").getByText("Données de 10:30").waitFor();
    assert.equal(await page.getByRole("combobox", { name: "Période" }).count(), 1);
    const first = list.items[0];
    assert.equal((await bridge.commands()).find((call) => call.name === "orders_list").args.since.length, 10);

    // The order held by "Poste 2" can be seen, not selected.
    const held = list.items.find((order) => order.lockedBy === "Poste 2");
    assert.equal(await page.getByRole("checkbox", { name: `Sélectionner ${held.reference}` }).isDisabled(), true);
    assert.match(normalise(await table.locator(`tr[data-order="${held.id}"]`).textContent()), /Verrou · Poste 2/u);
    await page.getByRole("checkbox", { name: "Tout sélectionner" }).check();
    await page.getByTestId("selection-bar").getByText("5 sélectionnées", { exact: false }).waitFor();
    await page.getByRole("button", { name: "Désélectionner" }).click();

    // The queue of shipped orders without tracking.
    const queue = page.getByRole("button", { name: /Expédiées sans suivi/u });
    assert.match(normalise(await queue.textContent()), /Expédiées sans suivi1$/u);
    await queue.click();
    assert.equal(await table.locator("tbody tr").count(), 1);
    await queue.click();
    await page.getByRole("searchbox", { name: "Rechercher" }).fill(first.email.toUpperCase());
    assert.ok((await table.locator("tbody tr").count()) >= 1);
    await page.getByRole("searchbox", { name: "Rechercher" }).fill("");

    // Orders 4, 5 and 6 to « Expédié », without the e-mail.
    for (const id of moved) {
      const reference = list.items.find((order) => order.id === id).reference;
      await page.getByRole("checkbox", { name: `Sélectionner ${reference}` }).check();
    }
    await page.getByTestId("selection-bar").getByRole("button", { name: "Statut…" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Changer le statut de 3 commandes").waitFor();
    assert.equal(await dialog.getByRole("radio", { name: "Expédié" }).isChecked(), true);
    await dialog.getByLabel("Envoyer l'e-mail client").uncheck();
    const apply = dialog.getByTestId("apply");
    await page.waitForFunction(() => {
      const button = document.querySelector("[data-testid=apply]");
      return button && !button.disabled && button.textContent === "Passer 3 commandes en Expédié";
    });
    const previews = (await bridge.commands()).filter((call) => call.name === "orders_state_preview");
    assert.deepEqual(previews.at(-1).args, { ids: [6, 5, 4], stateId: 4, email: false, skipShipped: false });
    await apply.click();
    await dialog.getByTestId("result-head").waitFor();
    assert.deepEqual(
      (await bridge.commands()).filter((call) => call.name === "bulk_apply").map((call) => call.args),
      [{ planId: fixtures.orders_state_preview.planId }],
    );
    await dialog.getByRole("button", { name: "Fermer" }).last().click();
    await bridge.waitForCommand("orders_list", 3);
    for (const id of moved) {
      await page.waitForFunction(
        (orderId) => document.querySelector(`tr[data-order="${orderId}"]`)?.textContent.includes("Expédié"),
        id,
      );
    }

    // The card of order 4, read live.
    const four = list.items.find((order) => order.id === 4);
    await page.getByRole("button", { name: four.reference, exact: true }).first().click();
    const card = page.getByRole("dialog", { name: "Fiche commande" });
    await card.getByTestId("card-subtitle").getByText(`n° 4 ·`, { exact: false }).waitFor();
    assert.match(normalise(await card.getByTestId("card-totals").textContent()), /Total TTC0,00 €/u);
    await card.getByText("Aucun document (facture et BL créés selon le statut)").waitFor();
    // Its state dialog opens over it, and clicks in that dialog leave the card open.
    await card.getByRole("button", { name: "Statut…" }).click();
    const single = page.getByRole("dialog", { name: "Changer le statut de 1 commande" });
    await single.getByLabel("Envoyer l'e-mail client").uncheck();
    await single.getByRole("button", { name: "Annuler" }).click();
    assert.equal(await single.count(), 0);
    assert.equal(await card.isVisible(), true);
    await card.getByRole("button", { name: "Fermer" }).click();
    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      await page.screenshot({ path: join(artifacts, "orders.png") });
    }

    // The sales report of the copy.
    await page.locator(".nav", { hasText: "Rapports" }).click();
    await page.getByText("Chiffre d'affaires TTC par jour").waitFor();
    assert.match(normalise(await page.locator(".kpis").first().textContent()), /634,99 €/u);
    await page.getByRole("img", { name: "Chiffre d'affaires TTC par période" }).waitFor();
    await page.getByRole("tab", { name: "Stock" }).click();
    await page.getByTestId("stock-table").waitFor();
    assert.deepEqual(problems, []);
  });

  test("the focus panel leads to the customer card, and the focused row is marked", async () => {
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Commandes", {
      ...ordersScript(),
      customer_detail: { ok: fixtures.customer_detail },
    });
    const table = page.getByTestId("orders-table");
    await table.locator("tbody tr").nth(5).waitFor();
    const order = list.items.find((item) => item.lockedBy === null && item.customerId > 0);
    const row = table.locator(`tr[data-order="${order.id}"]`);
    const other = table.locator(`tr[data-order="${list.items.find((item) => item.id !== order.id).id}"]`);
    const look = (locator) =>
      locator
        .locator("td")
        .first()
        .evaluate((cell) => {
          const style = getComputedStyle(cell);
          return `${style.backgroundColor} ${style.boxShadow}`;
        });
    const plain = await look(row);
    await row.locator("td").nth(4).click();
    const panel = page.getByTestId("focus-panel");
    await panel.waitFor();
    assert.notEqual(await look(row), plain);
    assert.equal(await look(other), plain);

    const name = panel.getByRole("button", { name: `${order.firstname} ${order.lastname}` });
    assert.equal(await name.getAttribute("title"), "Fiche client");
    await name.click();
    const card = page.getByRole("dialog", { name: "Fiche client" });
    await card.waitFor();
    assert.deepEqual((await bridge.commands()).filter((call) => call.name === "customer_detail").at(-1).args, {
      id: order.customerId,
    });
    await card.getByRole("button", { name: "Fermer" }).first().click();
    await card.waitFor({ state: "detached" });
    await panel.getByRole("button", { name: "Fiche client", exact: true }).click();
    await page.getByRole("dialog", { name: "Fiche client" }).waitFor();
    assert.equal((await bridge.commands()).filter((call) => call.name === "customer_detail").length, 2);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
