// The main road of the page in Chromium, answered with the back end's own
// answers (fixtures/, produced and checked by the back end's tests): record a
// profile, test it, save it, open the shop, follow the first
// synchronisation, reach the catalogue.

import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { gridFocused, launchBrowser, openPage, startServer } from "./mock-bridge.mjs";
import { fixtures, mainRoadScript } from "./workspace-script.mjs";

const artifacts = process.env.ARTIFACTS;

const group = new Intl.NumberFormat("fr-FR", { maximumFractionDigits: 0 });

describe("main road in Chromium", { timeout: 90_000 }, () => {
  let server;
  let origin;
  let browser;

  before(async () => {
    ({ server, origin } = await startServer());
    browser = await launchBrowser();
    mkdirSync(artifacts, { recursive: true });
  });

  after(async () => {
    await browser?.close();
    server?.close();
  });

  test("records a profile, opens the shop and reaches the catalogue", async () => {
    const { page, problems, requests, bridge } = await openPage(browser, origin, mainRoadScript());
    const stored = fixtures.save_profile;

    // Profiles screen, empty.
    await page.getByText("Aucune boutique enregistrée.").waitFor();
    await page.getByText(`v${fixtures.settings_info.appVersion} · secrets dans le trousseau OS`).waitFor();
    assert.equal(await page.locator("h2").nth(1).textContent(), "Ajouter une boutique");

    // A webservice profile for the shop.
    await page.getByRole("radio", { name: /Webservice/ }).click();
    const firstResource = fixtures.requirements.webservice[0];
    await page
      .getByRole("cell", { name: firstResource[1].map((m) => m.toUpperCase()).join(" · ") })
      .first()
      .waitFor();
    await page.getByLabel("URL de la boutique").fill(stored.url);
    await page.getByLabel("Clé Webservice").fill("CLE-DE-TEST-32-CARACTERES-000000");
    await page.getByLabel("Nom du profil").fill(stored.name);
    await page.getByLabel("Nom de ce poste").fill(stored.station);
    // The demo shop answers over plain HTTP, allowed only for a development shop.
    await page.getByLabel("Boutique de développement : accepter un certificat auto-signé").check();
    assert.equal(await page.getByRole("button", { name: "Enregistrer le profil" }).isDisabled(), true);

    // Enter in a field runs the test.
    await page.getByLabel("Nom de ce poste").press("Enter");
    await page.getByText("Connexion utilisable").waitFor();
    const labels = await page.locator("[data-testid=report] .step-label").allTextContents();
    assert.deepEqual(
      labels,
      fixtures.test_connection.steps.map((step) => step.label),
    );
    assert.equal(await page.locator(".stepper .on").textContent(), "3Vérification");

    await page.getByRole("button", { name: "Enregistrer le profil" }).click();
    await page.getByText("Profil enregistré. Le secret est dans le trousseau.").waitFor();
    assert.equal(await page.locator(".stepper .on").textContent(), "4Première synchro");
    await page.locator(".prof-name", { hasText: stored.name }).waitFor();
    await page.screenshot({ path: join(artifacts, "main-road-profiles.png") });

    // Opening: the first synchronisation shows its progress.
    await page.getByRole("button", { name: "Ouvrir la boutique →" }).click();
    await page.getByText("Première synchronisation").waitFor();
    const last = fixtures["sync-progress"].at(-1);
    await page.getByText(`${group.format(last.done)} / ${group.format(last.total)} produits`).waitFor();
    assert.equal(await page.getByRole("button", { name: "Synchroniser", exact: true }).isDisabled(), true);
    assert.equal(await page.getByTestId("freshness").textContent(), "Synchronisation…");
    await page.screenshot({ path: join(artifacts, "main-road-first-sync.png") });

    // Its end: the catalogue of the open shop.
    await bridge.release("catalog_sync");
    const { info, report } = fixtures.catalog_sync;
    await page.getByTestId("catalogue").waitFor();
    await bridge.waitForCommand("category_tree");
    // The grid shows the synchronised catalogue, fetched again after the synchronisation.
    await page
      .getByTestId("status")
      .getByText(`${group.format(fixtures.catalog_query.total)} lignes`, { exact: true })
      .waitFor();
    assert.equal(await page.getByTestId("shop-name").textContent(), fixtures.catalog_open.name);
    assert.equal(await page.locator(".nav.on").textContent(), `Catalogue${group.format(info.count)}`);
    assert.equal(await page.locator(".top .h1").textContent(), "Catalogue");
    assert.match(await page.getByTestId("freshness").textContent(), /^Données du \d\d\/\d\d à \d\d:\d\d$/);
    assert.equal(await page.getByRole("button", { name: "Synchroniser", exact: true }).isDisabled(), false);
    if (report.fullReason) {
      assert.equal(
        await page.getByTestId("full-sync-banner").locator("span").textContent(),
        `Synchronisation complète : ${report.fullReason} · ${group.format(report.upserted)} produits chargés.`,
      );
    }
    assert.equal(
      await page.locator(".side-foot").textContent(),
      `${info.station} · v${fixtures.settings_info.appVersion}`,
    );
    await page.screenshot({ path: join(artifacts, "main-road-catalogue.png") });

    // What the page asked, and with what.
    const calls = await bridge.commands();
    const road = calls
      .map((call) => call.name)
      .filter((name) =>
        ["test_connection", "save_profile", "catalog_open", "catalog_sync", "category_tree"].includes(name),
      );
    assert.deepEqual(road, ["test_connection", "save_profile", "catalog_open", "catalog_sync", "category_tree"]);
    const afterSync = calls.slice(calls.findIndex((call) => call.name === "catalog_sync"));
    assert.ok(
      afterSync.some((call) => call.name === "catalog_query" && call.args.query.offset === 0),
      "rows not fetched after the synchronisation",
    );
    const input = {
      id: null,
      kind: "webservice",
      name: stored.name,
      url: stored.url,
      clientId: "",
      secret: "CLE-DE-TEST-32-CARACTERES-000000",
      station: stored.station,
      devInsecureTls: true,
      httpUser: "",
      httpPassword: "",
    };
    const argsOf = (name) => calls.find((call) => call.name === name).args;
    assert.deepEqual(argsOf("test_connection"), { input });
    assert.deepEqual(argsOf("save_profile"), { input });
    assert.deepEqual(argsOf("catalog_open"), { profileId: stored.id });
    assert.deepEqual(argsOf("catalog_sync"), { full: false });
    assert.deepEqual(argsOf("category_tree"), { ids: [] });
    const names = calls.map((call) => call.name);
    for (const name of ["settings_info", "requirements", "module_status", "views_get"])
      assert.ok(names.includes(name), name);
    assert.equal(names.filter((name) => name === "list_profiles").length, 2);
    // The opening listens to the synchronisation's progress for as long as the workspace shows.
    assert.equal(await bridge.listeners("sync-progress"), 1);

    assert.deepEqual(problems, []);
    const thumbnails = `tavo-thumb://localhost/${stored.id}/`;
    assert.ok(
      requests.some((url) => url.startsWith(thumbnails)),
      "no thumbnail asked",
    );
    assert.ok(
      requests.every((url) => url.startsWith(origin) || url.startsWith(thumbnails)),
      requests.join("\n"),
    );
    await page.close();
  });

  test("an opening failure leaves an empty workspace and the way back", async () => {
    const { page, problems, bridge } = await openPage(
      browser,
      origin,
      mainRoadScript({
        list_profiles: { ok: fixtures.list_profiles },
        catalog_open: { err: { kind: "Validation", detail: "profil introuvable" } },
        test_connection: {
          ok: {
            steps: fixtures.test_connection.steps.map((step, i) =>
              i === 1 ? { ...step, status: "failed", duration_ms: 812 } : step,
            ),
          },
        },
      }),
    );
    const profile = page.locator(".prof-name", { hasText: fixtures.save_profile.name });
    await profile.click();
    assert.equal(await page.locator("h2").nth(1).textContent(), fixtures.save_profile.name);
    assert.equal(await page.getByLabel("Clé Webservice").getAttribute("placeholder"), "•••••••• enregistré");

    // The site password waits for a user name that is not blank.
    await page.getByText("Site protégé par mot de passe (boutique de dev)").click();
    const password = page.getByLabel("Protection du site (mot de passe)");
    await page.getByLabel("Protection du site (utilisateur)").fill("   ");
    assert.equal(await password.isDisabled(), true);
    await page.getByLabel("Protection du site (utilisateur)").fill("dev");
    assert.equal(await password.isDisabled(), false);

    // Tested again, a stored profile must be saved before it opens; a failed step forbids saving.
    await page.getByRole("button", { name: "Tester la connexion" }).click();
    await page.getByText("Échec", { exact: true }).waitFor();
    assert.equal(await page.getByRole("button", { name: "Enregistrer le profil" }).isDisabled(), true);
    assert.equal(await page.locator("[data-testid=report] .step").nth(1).locator(".ic").textContent(), "✕");
    await page.getByText("812 ms").waitFor();
    assert.equal(await page.getByText("0 ms").count(), 0);

    // Chosen again, it opens at once, without a new test.
    await profile.click();
    assert.equal(await page.getByText("Lancez « Tester la connexion ».").count(), 1);
    await page.getByRole("button", { name: "Ouvrir la boutique →" }).click();
    assert.equal(await page.getByTestId("error-banner").textContent(), "Données invalides : profil introuvable");
    // An opening failure explains the empty workspace: it cannot be closed.
    assert.equal(await page.getByTestId("error-banner").getByRole("button").count(), 0);
    assert.equal(await page.getByTestId("shop-name").textContent(), "…");
    assert.equal(await page.getByRole("button", { name: "Synchroniser", exact: true }).isDisabled(), true);
    assert.ok(!(await bridge.names()).includes("catalog_sync"));

    await page.getByTitle("Changer de boutique").click();
    await page.getByText("Choisir une boutique").waitFor();
    assert.equal(await bridge.listeners("sync-progress"), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the catalogue keeps its state behind other screens, follows a reload and its export error closes", async () => {
    const { total, rows } = fixtures.catalog_query;
    const allIds = rows.map((row) => row.id);
    const selection = (sumPrice, avgPrice, sumStock) => ({
      ok: { ids: allIds, hidden: [], stats: { count: total, sumPrice, avgPrice, sumStock } },
    });
    const { page, problems, bridge } = await openPage(
      browser,
      origin,
      mainRoadScript({
        list_profiles: { ok: fixtures.list_profiles },
        catalog_sync: { ok: fixtures.catalog_sync },
        catalog_selection: [selection("238.80", "19.90", 504), selection("250.80", "20.90", 480)],
        catalog_positions: { ok: { positions: allIds.map((_, i) => i), hidden: [] } },
        catalog_export: { err: { kind: "Validation", detail: "dossier introuvable" } },
      }),
    );
    await page.locator(".prof-name", { hasText: fixtures.save_profile.name }).click();
    await page.getByRole("button", { name: "Ouvrir la boutique →" }).click();
    const status = page.getByTestId("status");
    await status.getByText(`${total} lignes`, { exact: true }).waitFor();
    const drawn = () =>
      page.waitForFunction((name) => document.querySelector(".grid-wrap")?.textContent?.includes(name), rows[0].name);
    await bridge.waitForCommand("category_tree");
    await drawn();

    // Every row selected.
    const canvas = page.locator(".grid-wrap canvas").first();
    let box = await canvas.boundingBox();
    await page.mouse.click(box.x + 80 + 244 + 140, box.y + 34 + 17);
    await gridFocused(page);
    await page.keyboard.press("Control+a");
    await page.getByTestId("selbar").getByText(`${total} sélectionnés`, { exact: true }).waitFor();
    await status.getByText("Σ prix HT : 238,80", { exact: true }).waitFor();
    box = await canvas.boundingBox();

    // Another screen, then back: the same grid, nothing asked again.
    const before = (await bridge.names()).length;
    await page.locator(".nav", { hasText: "Import / export" }).click();
    await page.getByTestId("import-file").waitFor({ state: "attached" });
    assert.equal(await page.getByTestId("catalogue").isVisible(), false);
    await page.locator(".nav", { hasText: "Catalogue" }).click();
    await page.getByTestId("selbar").getByText(`${total} sélectionnés`, { exact: true }).waitFor();
    await status.getByText("Σ prix HT : 238,80", { exact: true }).waitFor();
    assert.equal(await page.getByTestId("import-file").count(), 0);
    assert.deepEqual((await bridge.names()).slice(before), []);
    // The canvas is drawn again at its full size, with the cached rows.
    const shownAgain = await canvas.boundingBox();
    assert.ok(
      Math.abs(shownAgain.width - box.width) < 1 && Math.abs(shownAgain.height - box.height) < 1,
      JSON.stringify([box, shownAgain]),
    );
    await drawn();
    await page.screenshot({ path: join(artifacts, "main-road-catalogue-back.png") });

    // A synchronisation reloads the rows: the selected products are found again and their figures asked anew.
    const beforeSync = (await bridge.commands()).length;
    await page.getByRole("button", { name: "Synchroniser", exact: true }).click();
    await status.getByText("Σ prix HT : 250,80", { exact: true }).waitFor();
    await status.getByText("Moyenne : 20,90", { exact: true }).waitFor();
    await status.getByText("Σ stock : 480", { exact: true }).waitFor();
    const afterSync = (await bridge.commands()).slice(beforeSync);
    const names = afterSync.map((call) => call.name);
    assert.ok(names.indexOf("catalog_positions") > names.indexOf("catalog_sync"), names.join());
    assert.ok(names.indexOf("catalog_selection") > names.indexOf("catalog_positions"), names.join());
    assert.deepEqual(afterSync.find((call) => call.name === "catalog_positions").args.ids, allIds);
    const asked = afterSync.find((call) => call.name === "catalog_selection").args;
    assert.deepEqual(asked.ranges, [[0, total]]);
    assert.deepEqual(asked.hidden, []);
    assert.ok(
      afterSync.some((call) => call.name === "catalog_query" && call.args.query.offset === 0),
      names.join(),
    );
    await page.getByTestId("selbar").getByText(`${total} sélectionnés`, { exact: true }).waitFor();

    // A failed export shows in the error banner, which the user closes.
    await page.getByRole("button", { name: "Exporter la vue" }).click();
    const banner = page.getByTestId("error-banner");
    await banner.getByText("Données invalides : dossier introuvable").waitFor();
    await banner.getByRole("button", { name: "Fermer" }).click();
    await banner.waitFor({ state: "detached" });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("features of a newer module are greyed, and an update is offered", async () => {
    const module = { ...fixtures.module_status, installed: "0.1.0", bundled: "0.21.0", capabilities: ["import"] };
    const { page, problems, bridge } = await openPage(
      browser,
      origin,
      mainRoadScript({
        list_profiles: { ok: fixtures.list_profiles },
        module_status: { ok: module },
        catalog_sync: { ok: fixtures.catalog_sync },
        update_install: { err: { kind: "Network", detail: "délai dépassé" }, delayMs: 100 },
      }),
    );
    await page.locator(".prof-name", { hasText: fixtures.save_profile.name }).click();
    await page.getByRole("button", { name: "Ouvrir la boutique →" }).click();
    await page.getByTestId("module-banner").waitFor();
    assert.equal(
      await page.getByTestId("module-banner").locator("span").textContent(),
      `Module tavoro 0.1.0 : la version ${module.bundled} est fournie avec l'app. Les fonctions qu'elle apporte restent grisées jusqu'à la mise à jour.`,
    );
    const orders = page.locator(".nav", { hasText: "Commandes" });
    assert.equal(await orders.getAttribute("aria-disabled"), "true");
    assert.equal(
      await orders.getAttribute("title"),
      `Nécessite la mise à jour du module tavoro (fourni : ${module.bundled})`,
    );
    await orders.click({ force: true });
    assert.equal(await page.locator(".top .h1").textContent(), "Catalogue");

    await page.getByRole("button", { name: "Voir la configuration" }).click();
    assert.equal(await page.locator(".top .h1").textContent(), "Configuration");

    await page.waitForFunction(() => window.__mock.subscriptions.size >= 2);
    await bridge.emit("update-available", { current: "0.2.0", channel: "stable", version: "0.3.0", notes: null });
    await page.getByTestId("update-banner").waitFor();
    await page.getByRole("button", { name: "Installer et redémarrer" }).click();
    await page.getByText("Vardelle 0.3.0 est disponible. · Boutique injoignable : délai dépassé").waitFor();
    await page.getByRole("button", { name: "Plus tard" }).click();
    assert.equal(await page.getByTestId("update-banner").count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
