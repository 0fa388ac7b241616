// The customers screen, its dialogs and the customer card in Chromium, on the
// back end's recorded answers (fixtures/): the demo shop's cached customers,
// the newsletter switched on for Jean Dupont, a membership change, a group
// created and one refused, and a product's buyers.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { servePage } from "./suites.mjs";
import { fixtures, openWorkspace } from "./workspace-script.mjs";

const normalise = (text) => text.replace(/\s/gu, " ");
const list = fixtures.customers_list;
const jean = list.items.find((row) => row.firstname === "Jean" && row.lastname === "Dupont");

function customersScript(change = {}) {
  return {
    customers_list: [{ ok: list }, { ok: list }, { ok: fixtures["customers_list.after"] }],
    sales_sync: { ok: fixtures.sales_sync },
    customer_detail: { ok: fixtures.customer_detail },
    orders_list: { ok: fixtures.orders_list },
    order_detail: { ok: fixtures.order_detail },
    customers_newsletter_preview: { ok: fixtures.customers_newsletter_preview },
    customers_groups_preview: { ok: fixtures.customers_groups_preview },
    bulk_apply: { ok: fixtures["bulk_apply.newsletter"] },
    groups_list: { ok: fixtures.groups_list },
    group_edit_preview: [{ ok: fixtures.group_edit_preview }, { err: fixtures["group_edit_preview.refused"] }],
    customers_by_product: { ok: fixtures.customers_by_product },
    save_export: { ok: "/tmp/Vardelle/export.csv" },
    ...change,
  };
}

describe("customers screen in Chromium", { timeout: 120_000 }, () => {
  let origin;
  let browser;
  servePage((started) => ({ origin, browser } = started));

  test("lists the cached customers, switches the newsletter on for Jean Dupont and shows his card", async () => {
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Clients", customersScript());
    const table = page.getByTestId("customers-table");
    await table
      .locator("tbody tr")
      .nth(list.items.length - 1)
      .waitFor();
    await bridge.waitForCommand("customers_list", 2);
    assert.ok(jean, "Jean Dupont is among the recorded customers");

    // The search and the views count within what is filtered.
    await page.getByRole("searchbox", { name: "Rechercher" }).fill(" DUPONT ");
    assert.ok((await table.locator("tbody tr").count()) >= 1);
    await page.getByRole("searchbox", { name: "Rechercher" }).fill("");

    // The clipboard refuses: an error, no count; then it takes them.
    await page.getByRole("checkbox", { name: `Sélectionner ${jean.email}` }).check();
    const bar = page.getByTestId("selection-bar");
    await bar.getByText("1 sélectionné", { exact: true }).waitFor();
    await page.evaluate(() => {
      Object.defineProperty(navigator, "clipboard", {
        configurable: true,
        value: { writeText: () => Promise.reject(new Error("presse-papiers refusé")) },
      });
    });
    await bar.getByRole("button", { name: "Copier les e-mails" }).click();
    await bar.getByText("presse-papiers refusé").waitFor();
    assert.equal(await bar.getByText("e-mails copiés").count(), 0);
    await page.evaluate(() => {
      window.__copied = [];
      Object.defineProperty(navigator, "clipboard", {
        configurable: true,
        value: { writeText: (text) => (window.__copied.push(text), Promise.resolve()) },
      });
    });
    await bar.getByRole("button", { name: "Copier les e-mails" }).click();
    // The button itself says what it did.
    await bar.getByRole("button", { name: "1 e-mails copiés" }).waitFor();
    assert.equal(await bar.getByRole("button", { name: "Copier les e-mails" }).count(), 0);
    assert.deepEqual(await page.evaluate(() => window.__copied), [jean.email]);

    // Newsletter on, from the plan prepared on opening.
    await bar.getByRole("button", { name: "Newsletter : activer" }).click();
    const dialog = page.getByRole("dialog");
    const preview = fixtures.customers_newsletter_preview;
    await dialog.getByTestId("dlg-subtitle").getByText(`${preview.changed} à modifier`, { exact: false }).waitFor();
    assert.deepEqual((await bridge.commands()).find((call) => call.name === "customers_newsletter_preview").args, {
      ids: [jean.id],
      on: true,
    });
    const apply = dialog.getByTestId("apply");
    assert.equal(await apply.textContent(), preview.label);
    await apply.click();
    await dialog.getByTestId("result-head").waitFor();
    assert.deepEqual(
      (await bridge.commands()).filter((call) => call.name === "bulk_apply").map((call) => call.args),
      [{ planId: preview.planId }],
    );
    await dialog.getByRole("button", { name: "Fermer" }).last().click();
    // The list is read again and the copy synchronised.
    await bridge.waitForCommand("customers_list", 3);
    const after = fixtures["customers_list.after"].items.find((row) => row.id === jean.id);
    assert.equal(after.newsletter, true);
    await page.waitForFunction(
      (id) => document.querySelector(`tr[data-customer="${id}"]`)?.textContent.includes("Abonné"),
      jean.id,
    );

    // His card, read live; an order row leads to the order card.
    await table.locator(`tr[data-customer="${jean.id}"] td`).nth(1).click();
    const card = page.getByRole("dialog", { name: "Fiche client" });
    await card.getByTestId("card-subtitle").getByText(`client n° ${jean.id}`, { exact: false }).waitFor();
    assert.deepEqual((await bridge.commands()).find((call) => call.name === "customer_detail").args, { id: jean.id });
    const detail = fixtures.customer_detail;
    const figures = normalise(await card.getByTestId("customer-figures").textContent());
    assert.match(figures, new RegExp(`Commandes valides${detail.validOrders}`, "u"));
    if (detail.orders.length > 0) {
      await card.getByTestId("customer-orders").locator("tbody tr").first().click();
      await page.getByRole("dialog", { name: "Fiche commande" }).waitFor();
      assert.equal(await page.getByRole("dialog", { name: "Fiche client" }).count(), 0);
      await page.getByRole("dialog", { name: "Fiche commande" }).getByRole("button", { name: "Fermer" }).click();
    } else {
      await card.getByText("Aucune commande.").waitFor();
      await card.getByRole("button", { name: "Fermer" }).click();
    }
    assert.deepEqual(problems, []);
  });

  test("a synchronisation that changed nothing keeps the list read on opening, with the copy's new time", async () => {
    // 10:30 in Paris for the list; the run that found nothing new ends the copy at 12:45.
    const nothingNew = { ...fixtures["sales_sync.after"], changed: 0, cachedAt: list.cachedAt + 8100 };
    const { page, problems, bridge } = await openWorkspace(
      browser,
      origin,
      "Clients",
      customersScript({ sales_sync: { ok: nothingNew } }),
    );
    const label = page.getByTestId("copy-time");
    await label.getByText("Données de 12:45").waitFor();
    await page.getByTestId("customers-table").locator(`tr[data-customer="${jean.id}"]`).waitFor();
    const reads = async () => (await bridge.names()).filter((name) => name === "customers_list").length;
    assert.equal(await reads(), 1);

    // "Actualiser" reads the list once more, then synchronises again.
    await page.getByRole("button", { name: "Actualiser" }).click();
    await bridge.waitForCommand("sales_sync", 2);
    await page.getByRole("button", { name: "Actualiser" }).and(page.locator(":enabled")).waitFor();
    assert.equal(await reads(), 2);
    assert.equal(await label.textContent(), "Données de 12:45");
    assert.deepEqual(problems, []);
  });

  test("moves two customers between groups, creates a group and shows a refusal", async () => {
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Clients", customersScript());
    const table = page.getByTestId("customers-table");
    await table
      .locator("tbody tr")
      .nth(list.items.length - 1)
      .waitFor();
    const [first, second] = [1, 2].map((id) => list.items.find((row) => row.id === id));
    for (const row of [first, second]) await page.getByRole("checkbox", { name: `Sélectionner ${row.email}` }).check();
    await page.getByTestId("selection-bar").getByRole("button", { name: "Groupes…" }).click();
    const dialog = page.getByRole("dialog", { name: "Groupes" });
    const name = (id) => list.groups.find((group) => group.id === id).name;
    await dialog.getByRole("checkbox", { name: name(5) }).click();
    // Group 3 held by both: a click takes them out of it.
    await dialog.getByRole("checkbox", { name: name(3) }).click();
    assert.match(normalise(await dialog.getByTestId("membership-count").textContent()), /changements? · annulable/u);
    await dialog.getByTestId("apply").click();
    await dialog.getByTestId("result-head").waitFor();
    assert.deepEqual((await bridge.commands()).find((call) => call.name === "customers_groups_preview").args, {
      ids: [1, 2],
      add: [5],
      remove: [3],
    });
    await dialog.getByRole("button", { name: "Fermer" }).last().click();

    // Groups: one created, the system group's deletion refused by the back end.
    await page.getByRole("tab", { name: "Groupes" }).click();
    const groups = page.getByTestId("groups-table");
    await groups
      .locator("tbody tr")
      .nth(fixtures.groups_list.length - 1)
      .waitFor();
    await page.getByRole("button", { name: "+ Nouveau groupe" }).click();
    const form = page.getByRole("region", { name: "Groupe" });
    await form.getByLabel("Nom").fill("Grossistes");
    await form.getByLabel("Réduction (%)").fill("12,5");
    await form.getByLabel("Prix affichés").selectOption("ht");
    await form.getByRole("button", { name: "Créer" }).click();
    await page.getByTestId("groups-message").getByText("Groupe « Grossistes » créé.").waitFor();
    assert.deepEqual((await bridge.commands()).find((call) => call.name === "group_edit_preview").args, {
      edit: { kind: "create", name: "Grossistes", reduction: "12,5", taxIncluded: false, showPrices: true },
    });
    assert.equal(await page.getByTestId("groups-message").getByRole("button", { name: "Annuler" }).count(), 1);

    // A system group offers no deletion; another one's deletion, refused here, keeps its panel open.
    assert.equal(await groups.locator('tr[data-group="1"]').getByRole("button", { name: "Supprimer" }).count(), 0);
    await groups.locator('tr[data-group="4"]').getByRole("button", { name: "Supprimer" }).click();
    const panel = page.getByRole("region", { name: "Suppression du groupe" });
    assert.equal(await panel.locator('option[value="4"]').count(), 0);
    await panel.getByRole("combobox").selectOption("3");
    await panel.getByRole("button", { name: "Supprimer le groupe" }).click();
    await page.getByTestId("groups-error").getByText(fixtures["group_edit_preview.refused"].detail).waitFor();
    assert.equal(await panel.count(), 1);
    assert.deepEqual(problems, []);
  });

  test("finds a product's buyers and exports only the selected ones", async () => {
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Clients", customersScript());
    await page.getByRole("tab", { name: "Clients par produit" }).click();
    await page.getByText("Choisissez un produit du catalogue.").waitFor();
    const product = fixtures.catalog_query.rows[0];
    await page.getByRole("searchbox", { name: "Produit" }).fill(product.name.slice(0, 4));
    await page.getByRole("listbox", { name: "Produits trouvés" }).getByRole("button").first().click();
    const buyers = fixtures.customers_by_product.items;
    await page.getByTestId("buyers-count").waitFor();
    const call = (await bridge.commands()).find((entry) => entry.name === "customers_by_product");
    assert.equal(call.args.attributeId, 0);
    assert.equal(call.args.validOnly, true);
    assert.match(call.args.from, /^\d{4}-\d{2}-\d{2}$/u);
    // No combination offered when the shop gives none.
    assert.equal(await page.getByRole("combobox", { name: "Déclinaison" }).isDisabled(), true);
    if (buyers.length > 0) {
      await page.getByRole("checkbox", { name: `Sélectionner ${buyers[0].email}` }).check();
      await page.getByRole("button", { name: "Exporter CSV" }).click();
      await bridge.waitForCommand("save_export");
      const saved = (await bridge.commands()).find((entry) => entry.name === "save_export").args;
      assert.equal(saved.content.split("\r\n").length, 3);
    } else {
      await page.getByText("Aucun client sur cette période.").waitFor();
    }
    assert.deepEqual(problems, []);
  });
  test("the orders screen's customer names open the customer card", async () => {
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Commandes", {
      orders_list: { ok: fixtures.orders_list },
      sales_sync: { ok: fixtures.sales_sync },
      customer_detail: { ok: fixtures.customer_detail },
      order_detail: { ok: fixtures.order_detail },
    });
    const order = fixtures.orders_list.items.find((row) => row.customerId === jean.id);
    const row = page.getByTestId("orders-table").locator(`tr[data-order="${order.id}"]`);
    await row.getByRole("button", { name: "Jean D." }).click();
    const card = page.getByRole("dialog", { name: "Fiche client" });
    await card.getByText("Jean Dupont · Dupont & Fils").waitFor();
    assert.deepEqual((await bridge.commands()).find((call) => call.name === "customer_detail").args, { id: jean.id });
    // One card per address.
    assert.equal(await card.locator(".addr").count(), fixtures.customer_detail.addresses.length);
    await card.getByTestId("customer-orders").locator("tbody tr").first().click();
    await page.getByRole("dialog", { name: "Fiche commande" }).waitFor();
    assert.deepEqual(problems, []);
  });
});
