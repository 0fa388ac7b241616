// The export tab of the "Import / export" screen in Chromium, on the back
// end's recorded answers (fixtures/): the active products' references and
// stock exported from the catalogue cache, the customers' file, whose first
// read fails on the shop and the second one is written, then a period's orders.

import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import { sentCall } from "./mock-bridge.mjs";
import { servePage } from "./suites.mjs";
import { fixtures, openWorkspace } from "./workspace-script.mjs";

const artifacts = process.env.ARTIFACTS;
const savedCustomers = "/home/demo/Downloads/Vardelle/clients.csv";

describe("export tab in Chromium", { timeout: 120_000 }, () => {
  let origin;
  let browser;
  servePage((started) => ({ origin, browser } = started));

  test("exports the active products' chosen columns, then the customers after a failed read", async () => {
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Import / export", {
      catalog_export: { ok: fixtures["catalog_export.tab"] },
      customers_list: [{ err: fixtures["customers_list.unreachable"] }, { ok: fixtures.customers_list }],
      orders_list: { ok: fixtures.orders_list },
      save_export: { ok: savedCustomers },
    });
    await page.getByRole("tablist", { name: "Import ou export" }).getByRole("tab", { name: "Export" }).click();
    const catalogue = page.getByRole("region", { name: "Catalogue" });
    const exportCatalogue = catalogue.getByRole("button", { name: "Exporter le catalogue (CSV)" });

    // Every column ticked at first; none ticked blocks the export.
    const boxes = catalogue.getByRole("checkbox");
    assert.equal(await boxes.count(), 11);
    for (let i = 0; i < 11; i++) await boxes.nth(i).uncheck();
    assert.equal(await exportCatalogue.isDisabled(), true);
    // Ticked out of order, sent in the file's order.
    await catalogue.getByRole("checkbox", { name: "Stock", exact: true }).check();
    await catalogue.getByRole("checkbox", { name: "Référence", exact: true }).check();
    await catalogue
      .getByRole("radiogroup", { name: "Produits" })
      .getByRole("radio", { name: "Actifs", exact: true })
      .click();
    await exportCatalogue.click();
    await page.getByText(`Enregistré : ${fixtures["catalog_export.tab"]}`, { exact: true }).waitFor();
    assert.deepEqual((await bridge.commands()).find((call) => call.name === "catalog_export").args, {
      query: {
        search: "",
        active: true,
        quick: null,
        category: null,
        sort: "id",
        desc: false,
        offset: 0,
        limit: 0,
      },
      ids: [],
      columns: ["reference", "quantity"],
    });

    // The shop fails: its message, nothing written, the last path gone.
    const exportCustomers = page
      .getByRole("region", { name: "Clients" })
      .getByRole("button", { name: "Exporter les clients (CSV)" });
    await exportCustomers.click();
    const failure = page.getByTestId("export-error");
    await failure.getByText(fixtures["customers_list.unreachable"].detail, { exact: false }).waitFor();
    assert.equal(await page.getByText("Enregistré :", { exact: false }).count(), 0);
    assert.equal((await bridge.names()).includes("save_export"), false);

    // Read again: one row per customer, written as today's file.
    await exportCustomers.click();
    await page.getByText(`Enregistré : ${savedCustomers}`, { exact: true }).waitFor();
    assert.equal(await failure.count(), 0);
    const saved = (await bridge.commands()).find((call) => call.name === "save_export").args;
    assert.equal(saved.name, `clients-${new Date().toISOString().slice(0, 10)}.csv`);
    const lines = saved.content.split("\r\n");
    assert.equal(
      lines[0],
      "ID;Prénom;Nom;E-mail;Société;Groupes;Newsletter;Actif;Commandes;CA TTC;Dernière commande;Client depuis",
    );
    assert.equal(lines.length, fixtures.customers_list.items.length + 2);
    assert.equal(lines.at(-1), "");
    const jean = fixtures.customers_list.items.find((row) => row.firstname === "Jean" && row.lastname === "Dupont");
    const row = lines.find((line) => line.startsWith(`${jean.id};`)).split(";");
    assert.deepEqual(row.slice(0, 4), [String(jean.id), "Jean", "Dupont", jean.email]);
    assert.equal(row[9], Number(jean.spent).toFixed(2).replace(".", ","));
    assert.equal(row[11], jean.since.slice(0, 10));

    // The orders of a period: read from its first day, kept by their own day, by id.
    const orders = page.getByRole("region", { name: "Commandes" });
    const exportOrders = orders.getByRole("button", { name: "Exporter les commandes (CSV)" });
    await orders.getByLabel("Du").fill("10/03/2026");
    await orders.getByLabel("Au").fill("09/03/2026");
    assert.equal(await exportOrders.isDisabled(), true);
    await orders.getByLabel("Du").fill("10/02/2026");
    await exportOrders.click();
    await sentCall(bridge, "save_export", (args) => args.name.startsWith("commandes-"));
    assert.deepEqual((await bridge.commands()).filter((call) => call.name === "orders_list").at(-1).args, {
      since: "2026-02-10",
    });
    const ordersFile = (await bridge.commands()).filter((call) => call.name === "save_export").at(-1).args;
    assert.equal(ordersFile.name, "commandes-2026-02-10-au-2026-03-09.csv");
    assert.deepEqual(
      ordersFile.content
        .split("\r\n")
        .slice(1, -1)
        .map((line) => line.split(";")[0]),
      ["3", "4", "6"],
    );

    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      await page.screenshot({ path: join(artifacts, "export-tab.png") });
    }

    // Back to the import tab: the wizard is where it was.
    await page.getByRole("tab", { name: "Import" }).click();
    await page.getByText("Déposez un fichier CSV ou XLSX").waitFor();
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("import wizard in Chromium", { timeout: 120_000 }, () => {
  let origin;
  let browser;
  servePage((started) => ({ origin, browser } = started));

  test("the mapping-profile selector and the title follow the chosen or saved profile, not the name being typed", async () => {
    const saved = fixtures.import_profile_save;
    const { page, problems } = await openWorkspace(browser, origin, "Import / export", {
      import_open: { ok: { ...fixtures.import_open, profiles: [{ ...saved[0], name: "Ancien profil" }] } },
      import_profile_save: { ok: [{ ...saved[0], name: "Ancien profil" }, ...saved] },
    });
    await page.getByTestId("import-file").setInputFiles({
      name: fixtures.import_open.name,
      mimeType: "text/csv",
      buffer: Buffer.from("Référence;Stock\nMUG-001;4\n"),
    });
    const selector = page.getByLabel("Profil de mapping");
    await selector.waitFor();
    const title = page.locator(".h2", { hasText: "Import CSV" });
    assert.equal(await title.textContent(), `Import CSV · produits · ${fixtures.import_open.name}`);

    await selector.selectOption("Ancien profil");
    assert.equal(await selector.inputValue(), "Ancien profil");
    assert.equal(
      await title.textContent(),
      `Import CSV · produits · ${fixtures.import_open.name} · profil Ancien profil`,
    );

    // A name being typed is not a profile yet; once saved it is the one in force.
    await page.getByPlaceholder("Nom du profil").fill(saved[0].name);
    assert.equal(
      await title.textContent(),
      `Import CSV · produits · ${fixtures.import_open.name} · profil Ancien profil`,
    );
    await page.getByRole("button", { name: "Enregistrer le profil" }).click();
    await page.getByText(`Profil « ${saved[0].name} » enregistré.`).waitFor();
    assert.equal(await selector.inputValue(), saved[0].name);
    assert.equal(
      await title.textContent(),
      `Import CSV · produits · ${fixtures.import_open.name} · profil ${saved[0].name}`,
    );
    assert.deepEqual(problems, []);
    await page.close();
  });
});
