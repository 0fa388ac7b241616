// The configuration screen in Chromium, on the back end's recorded answers
// (fixtures/) for the open demo shop.

import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import { servePage } from "./suites.mjs";
import { fixtures, openWorkspace } from "./workspace-script.mjs";

const artifacts = process.env.ARTIFACTS;
const info = fixtures["settings_info.open"];
const [profile] = fixtures.list_profiles;
const normalise = (text) => text.replace(/\s/gu, " ");

// The order states of a shop, as "orders_list" carries them.
const state = (id, name, shipped) => ({
  id,
  name,
  color: "#4169e1",
  paid: true,
  shipped,
  delivery: shipped,
  sendEmail: true,
  closed: false,
});
const ordersList = {
  items: [],
  states: [
    state(2, "Paiement accepté", false),
    state(3, "En préparation", false),
    state(4, "Expédié", true),
    state(5, "Livré", true),
  ],
  carriers: [],
  station: "Atelier",
  cachedAt: null,
};

describe("configuration screen in Chromium", { timeout: 90_000 }, () => {
  let origin;
  let browser;
  servePage((started) => ({ origin, browser } = started));

  const open = (change = {}) =>
    openWorkspace(browser, origin, "Configuration", { settings_info: { ok: info }, ...change });
  const section = (page, name) => page.locator(".settings-nav").getByRole("button", { name, exact: true }).click();
  const kv = async (locator) => {
    const cells = (await locator.locator(".kv > *").allTextContents()).map(normalise);
    return Object.fromEntries(cells.flatMap((cell, i) => (i % 2 === 0 ? [[cell, cells[i + 1]]] : [])));
  };

  test("shops, module, synchronisation, data and diagnostic", async () => {
    const { page, problems, bridge } = await open({
      settings_backup: { ok: fixtures.settings_backup },
      module_zip_save: { err: fixtures["module_zip_save.refused"] },
      // Held until the running state has been seen: a short delay races a busy machine.
      test_connection: { ok: fixtures.test_connection, hold: true },
    });
    assert.deepEqual(await page.locator(".settings-nav button").allTextContents(), [
      "Boutiques & API",
      "Module PrestaShop",
      "Synchronisation",
      "Préférences",
      "Mises à jour",
      "Données",
      "Diagnostic",
    ]);

    // Shops: the tiles and the test of the open shop with its stored secrets.
    const tile = page.locator(".tile.on");
    await tile.waitFor();
    assert.deepEqual(await tile.locator("> div").allTextContents(), [
      profile.name,
      "shop.example",
      "WebserviceOuverte",
    ]);
    const card = page.getByTestId("settings-test");
    assert.equal(await card.locator(".card-head span").textContent(), `Tester la connexion · ${profile.name}`);
    assert.deepEqual(await kv(card), {
      Connexion: "Webservice (clé API)",
      Poste: profile.station,
      Secret: "dans le trousseau du système, jamais en clair",
    });
    await card.getByRole("button", { name: "Tester" }).click();
    await card.getByRole("button", { name: "Test…" }).waitFor();
    await bridge.release("test_connection");
    await card.getByRole("button", { name: "Relancer" }).waitFor();
    const steps = fixtures.test_connection.steps;
    assert.deepEqual(
      await card.locator(".step-label").allTextContents(),
      steps.map((step) => (step.detail ? `${step.label} · ${step.detail}` : step.label)),
    );
    assert.deepEqual(await card.locator(".ic").allTextContents(), ["!", "✓", "✓", "✓", "✓"]);
    const tested = (await bridge.commands()).filter((call) => call.name === "test_connection").map((call) => call.args);
    assert.deepEqual(tested, [{ input: { ...profile, secret: null, httpPassword: null } }]);

    // Module: installed, none shipped with the application.
    await section(page, "Module PrestaShop");
    const module = page.getByTestId("settings-module");
    assert.equal(await module.locator(".card-head .badge").textContent(), "Installé");
    assert.deepEqual(await module.locator(".kpi-value").allTextContents(), ["0.21.0", "—"]);
    assert.equal(await module.getByRole("button", { name: "Télécharger le module (.zip)" }).isDisabled(), true);
    assert.equal(await module.getByText(/^SHA-256/).count(), 0);

    // Synchronisation facts.
    await section(page, "Synchronisation");
    assert.deepEqual(await kv(page.getByTestId("settings-sync")), {
      "Au lancement": "Delta (changements depuis la dernière synchro)",
      "Produits en cache": "12",
      "Dernière synchro": "14/03/2026 10:30",
      "Curseur de la boutique": "0 · purge à 30 j",
      Commandes: "lues en direct : 90 derniers jours et toutes les non terminées",
    });

    // Data: sizes and the journal's backup.
    await section(page, "Données");
    const data = page.getByTestId("settings-data");
    assert.deepEqual(await kv(data), {
      "Cache (produits)": "1 Ko · jetable, reconstruit depuis la boutique",
      "settings.db": "1 Ko · journal, vues, profils d'import, réglages",
      Dossier: info.dataDir,
    });
    await data.getByRole("button", { name: "Sauvegarder settings.db…" }).click();
    await page.getByTestId("settings-message").getByText(`Sauvegarde : ${fixtures.settings_backup}`).waitFor();

    // Diagnostic: switching section dropped the message; the copy waits for the clipboard.
    await section(page, "Diagnostic");
    assert.equal(await page.getByTestId("settings-message").count(), 0);
    const diag = page.getByTestId("settings-diag");
    const rows = await kv(diag);
    assert.equal(rows.Module, "tavoro 0.21.0 · api 1");
    assert.equal(rows.PrestaShop, "8.1.2 · PHP 8.1.27");
    assert.equal(rows.Cache, "12 produits · 1 Ko");
    await page.evaluate(() => {
      navigator.clipboard.writeText = (text) =>
        new Promise((resolve) => setTimeout(() => resolve((window.__copied = text)), 50));
    });
    await diag.getByRole("button", { name: "Copier les infos" }).click();
    await page.getByText("Informations copiées : collez-les dans votre demande de support.").waitFor();
    assert.deepEqual((await page.evaluate(() => window.__copied)).split("\n"), [
      `Application : ${info.appVersion} · linux x86_64`,
      "Module : 0.21.0 (fourni : ?) · api 1",
      "PrestaShop : 8.1.2 · PHP 8.1.27",
      "Boutique : http://shop.example · Webservice · poste Atelier",
      "Cache : 12 produits · 1 Ko · dernière synchro 14/03/2026 10:30",
      `Capacités : ${info.shop.capabilities.join(", ")}`,
      `Données : ${info.dataDir}`,
    ]);
    // A refused copy is the section's error, never a success.
    await page.evaluate(() => {
      navigator.clipboard.writeText = () =>
        Promise.reject(new DOMException("Write permission denied.", "NotAllowedError"));
    });
    await section(page, "Module PrestaShop");
    await section(page, "Diagnostic");
    await diag.getByRole("button", { name: "Copier les infos" }).click();
    await diag.getByRole("alert").getByText("Write permission denied.").waitFor();
    assert.equal(await page.getByTestId("settings-message").count(), 0);
    const asked = (await bridge.names()).filter((name) => name === "settings_info").length;
    await diag.getByRole("button", { name: "Actualiser" }).click();
    await bridge.waitForCommand("settings_info", asked + 1);
    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      await page.screenshot({ path: join(artifacts, "configuration.png") });
    }

    // Synchronising goes to the catalogue, where it runs.
    await section(page, "Synchronisation");
    const syncs = (await bridge.names()).filter((name) => name === "catalog_sync").length;
    await page.getByRole("button", { name: "Tout resynchroniser" }).last().click();
    await bridge.waitForCommand("catalog_sync", syncs + 1);
    assert.deepEqual((await bridge.commands()).filter((call) => call.name === "catalog_sync").at(-1).args, {
      full: true,
    });
    assert.equal(await page.locator(".top .h1").textContent(), "Catalogue");

    // And the shops are managed on the profiles screen.
    await page.locator(".nav", { hasText: "Configuration" }).click();
    await page.getByRole("button", { name: "+ Ajouter ou modifier une boutique" }).click();
    await page.getByText("Choisir une boutique").waitFor();
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a newer module than the shipped one, and its download", async () => {
    const shipped = { version: "0.20.3", sha256: "9f".repeat(32), bytes: 1_500_000 };
    const { page, problems } = await open({
      settings_info: { ok: { ...info, moduleBundled: shipped } },
      module_zip_save: [
        { err: fixtures["module_zip_save.refused"] },
        { ok: "/home/demo/Downloads/Vardelle/tavoro-0.20.3.zip" },
      ],
    });
    await section(page, "Module PrestaShop");
    const module = page.getByTestId("settings-module");
    assert.equal(await module.locator(".card-head .badge").textContent(), "Plus récent que l'app");
    assert.equal(normalise(await module.getByText(/^SHA-256/).textContent()), `SHA-256 ${shipped.sha256} · 1,4 Mo`);
    const download = module.getByRole("button", { name: "Télécharger le module (.zip)" });
    await download.click();
    await module
      .getByRole("alert")
      .getByText("Erreur de la boutique : zip du module absent de l'app (module/build-zip.sh)")
      .waitFor();
    await download.click();
    await page
      .getByTestId("settings-message")
      .getByText("Module enregistré : /home/demo/Downloads/Vardelle/tavoro-0.20.3.zip")
      .waitFor();
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("preferences: the threshold, the order states and the keys kept", async () => {
    const { page, problems, bridge } = await open({
      prefs_get: {
        ok: JSON.stringify({ staleHours: 12, prepareStateId: null, shippedStateId: 5, colonnes: { prix: "larges" } }),
      },
      prefs_set: { ok: null },
      orders_list: { ok: ordersList },
    });
    await section(page, "Préférences");
    const prefs = page.getByTestId("settings-prefs");
    const hours = prefs.getByLabel("Seuil de fraîcheur");
    await page.waitForFunction(() => document.querySelector("[data-testid=settings-prefs] input")?.value === "12");
    await bridge.waitForCommand("orders_list");
    const options = (label) => prefs.getByLabel(label).locator("option").allTextContents();
    await page.waitForFunction(() => document.querySelectorAll("[data-testid=settings-prefs] option").length === 6);
    assert.deepEqual(await options("Statut à préparer (picking)"), [
      "Automatique (premier statut payé non expédié)",
      "Paiement accepté",
      "En préparation",
    ]);
    assert.deepEqual(await options("Statut après expédition"), [
      "Automatique (premier statut « expédié »)",
      "Expédié",
      "Livré",
    ]);
    assert.equal(await prefs.getByLabel("Statut après expédition").inputValue(), "5");
    assert.match((await bridge.commands()).find((call) => call.name === "orders_list").args.since, /^\d{4}-\d\d-\d\d$/);

    await hours.fill("0");
    await prefs.getByLabel("Statut à préparer (picking)").selectOption({ label: "En préparation" });
    await prefs.getByRole("button", { name: "Enregistrer" }).click();
    await page.getByTestId("settings-message").getByText("Préférences enregistrées pour cette boutique.").waitFor();
    const saved = (await bridge.commands())
      .filter((call) => call.name === "prefs_set")
      .map((call) => JSON.parse(call.args.prefs));
    assert.deepEqual(saved, [{ staleHours: 1, prepareStateId: 3, shippedStateId: 5, colonnes: { prix: "larges" } }]);
    assert.equal(await hours.inputValue(), "1");
    // The workspace's freshness follows the saved threshold.
    assert.match(await page.getByTestId("freshness").getAttribute("class"), /stale/);

    await section(page, "Mises à jour");
    assert.equal(await page.getByTestId("settings-message").count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("preferences without the shop's order states keep the automatic entries", async () => {
    const { page, problems } = await open({
      prefs_set: { err: { kind: "Validation", detail: "aucune boutique ouverte" } },
    });
    await section(page, "Préférences");
    const prefs = page.getByTestId("settings-prefs");
    assert.deepEqual(await prefs.getByLabel("Statut à préparer (picking)").locator("option").allTextContents(), [
      "Automatique (premier statut payé non expédié)",
    ]);
    await prefs.getByRole("button", { name: "Enregistrer" }).click();
    await prefs.getByRole("alert").getByText("Données invalides : aucune boutique ouverte").waitFor();
    assert.equal(await page.getByTestId("settings-message").count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("updates: up to date, the beta channel and its offer", async () => {
    const { page, problems, bridge } = await open({
      update_check: [{ ok: fixtures.update_check }, { ok: fixtures["update_check.beta"] }],
      update_set_channel: { ok: null },
      // Held until the test has seen the button while it waits.
      update_install: { err: { kind: "Validation", detail: "une opération est déjà en cours" }, hold: true },
    });
    await section(page, "Mises à jour");
    const updates = page.getByTestId("settings-updates");
    await updates.getByText("Vardelle est à jour.").waitFor();
    assert.equal((await kv(updates))["Version installée"], fixtures.update_check.current);
    const channel = updates.getByLabel("Canal");
    assert.equal(await channel.inputValue(), "stable");
    await channel.selectOption({ label: "Bêta (versions de test)" });
    await updates.getByText(`Version ${fixtures["update_check.beta"].version} disponible`).waitFor();
    await updates.getByText(fixtures["update_check.beta"].notes).waitFor();
    assert.equal(await channel.inputValue(), "beta");
    const calls = (await bridge.commands()).filter((call) => call.name.startsWith("update_"));
    assert.deepEqual(calls, [
      { name: "update_check", args: {} },
      { name: "update_set_channel", args: { channel: "beta" } },
      { name: "update_check", args: {} },
    ]);
    await updates.getByRole("button", { name: "Installer et redémarrer" }).click();
    await updates.getByRole("button", { name: "Téléchargement…" }).waitFor();
    await bridge.waitForCommand("update_install", 1);
    assert.equal(await bridge.release("update_install"), true);
    await updates.getByRole("alert").getByText("Données invalides : une opération est déjà en cours").waitFor();
    await updates.getByRole("button", { name: "Vérifier maintenant" }).click();
    await bridge.waitForCommand("update_check", 3);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a failed settings information shows above the sections", async () => {
    const { page, problems } = await open({
      settings_info: [{ ok: info }, { err: { kind: "Server", detail: "dossier de données introuvable" } }],
    });
    await page
      .getByTestId("settings-error")
      .getByText("Erreur de la boutique : dossier de données introuvable")
      .waitFor();
    await section(page, "Diagnostic");
    assert.equal(await page.getByTestId("settings-diag").locator(".kv").count(), 0);
    assert.equal(await page.getByRole("button", { name: "Copier les infos" }).isDisabled(), true);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
