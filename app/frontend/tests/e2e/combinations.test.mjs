// The combination dialogs in Chromium, mounted on the bulk dialogs' own page
// (tests/e2e/apply-entry), on the back end's recorded answers (fixtures/) for
// the demo shop's T-shirt (product 1) and mug (product 2).

import assert from "node:assert/strict";
import { dirname, join } from "node:path";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { loadFixtures, openPage } from "./mock-bridge.mjs";
import { serveTestPage } from "./suites.mjs";

const here = dirname(fileURLToPath(import.meta.url));
process.env.IPC_INIT ??= join(here, "../../../shell/bridge/ipc-init.js");
const fixtures = loadFixtures();
const argsOf = async (bridge, name) =>
  (await bridge.commands()).filter((call) => call.name === name).map((c) => c.args);

describe("combination dialogs in Chromium", { timeout: 120_000 }, () => {
  let origin;
  let browser;
  serveTestPage("combos", (started) => ({ origin, browser } = started));

  test("generation: chosen values, drafts, a refused prefix, creation and apply", async () => {
    const { page, problems, bridge } = await openPage(browser, origin, {
      combinations_info: { ok: fixtures.combinations_info },
      // The choice, the EAN13 option ticked with no prefix yet, a prefix, the option unticked, a new stock.
      combinations_generate: [
        { ok: fixtures.combinations_generate },
        { ok: fixtures.combinations_generate },
        { err: fixtures["combinations_generate.refused"] },
        { ok: fixtures.combinations_generate },
      ],
      combinations_plan: { ok: fixtures.combinations_plan },
      bulk_apply: { ok: fixtures["bulk_apply.combinations"] },
    });
    await page.click("[data-open=combinations]");
    const dialog = page.locator("[role=dialog]");
    await dialog.getByText("Déclinaisons · T-shirt « Été » coton bio").waitFor();
    assert.equal(await dialog.getByTestId("dlg-subtitle").textContent(), "TS-ETE-01 · 6 déclinaisons existantes");
    assert.equal(await dialog.getByTestId("existing").count(), 6);
    // Two colours, then three sizes: two of the six exist already.
    // Chosen in one go: one generation follows the last change.
    await page.evaluate(
      (names) => {
        const chips = [...document.querySelectorAll("[role=dialog] button.chip")];
        for (const name of names) chips.find((chip) => chip.textContent === name).click();
      },
      ["Noir", "Rouge", "S", "M", "XL"],
    );
    await dialog.getByTestId("draft").nth(3).waitFor();
    assert.equal(await dialog.getByTestId("combo-count").textContent(), "3 × 2 = 6 combinaisons4 nouvelles");
    assert.equal(
      await dialog.getByRole("textbox", { name: "Modèle de référence" }).inputValue(),
      "{ref}-{Taille}-{Couleur}",
    );
    const generated = (await argsOf(bridge, "combinations_generate")).at(-1);
    assert.deepEqual(generated, {
      productId: 1,
      values: [12, 10, 1, 2, 4],
      template: "{ref}-{Taille}-{Couleur}",
      quantity: 0,
      eanPrefix: null,
    });

    // A prefix with no free number left shows the refusal; a stock of 2.5 empties the drafts.
    await dialog.getByText("Générer les EAN13").click();
    await bridge.waitForCommand("combinations_generate", 2);
    await dialog.getByRole("textbox", { name: "Préfixe (7 à 11 chiffres)" }).fill("2001-2345678");
    await dialog.getByText("préfixe EAN 20012345678 : plus de numéros disponibles").waitFor();
    assert.equal(await dialog.getByTestId("draft").count(), 0);
    assert.equal((await argsOf(bridge, "combinations_generate"))[2].eanPrefix, "20012345678");
    await dialog.getByText("Générer les EAN13").click();
    await dialog.getByTestId("draft").nth(3).waitFor();
    const calls = (await bridge.names()).filter((name) => name === "combinations_generate").length;
    await dialog.getByRole("textbox", { name: "Stock initial" }).fill("2.5");
    await dialog.getByTestId("draft").first().waitFor({ state: "detached" });
    await page.waitForTimeout(400);
    assert.equal((await bridge.names()).filter((name) => name === "combinations_generate").length, calls);
    await dialog.getByRole("textbox", { name: "Stock initial" }).fill("-2");
    await dialog.getByTestId("draft").nth(3).waitFor();

    const create = dialog.getByTestId("apply");
    assert.equal(await create.textContent(), "Créer 4 déclinaisons");
    await page.waitForFunction(() => !document.querySelector("[data-testid=apply]").disabled);
    await create.click();
    await dialog.getByTestId("result-head").waitFor();
    assert.deepEqual((await argsOf(bridge, "combinations_plan"))[0].drafts, fixtures.combinations_generate);
    assert.deepEqual(await argsOf(bridge, "bulk_apply"), [{ planId: fixtures.combinations_plan.planId }]);
    assert.deepEqual(problems, []);
  });

  test("generation: a draft's stock takes a leading minus, typed key by key", async () => {
    const { page, problems, bridge } = await openPage(browser, origin, {
      combinations_info: { ok: fixtures.combinations_info },
      combinations_generate: { ok: fixtures.combinations_generate },
      combinations_plan: { ok: fixtures.combinations_plan },
      bulk_apply: { ok: fixtures["bulk_apply.combinations"] },
    });
    await page.click("[data-open=combinations]");
    const dialog = page.locator("[role=dialog]");
    await dialog.getByText("Déclinaisons · T-shirt « Été » coton bio").waitFor();
    await page.evaluate(() => {
      const chips = [...document.querySelectorAll("[role=dialog] button.chip")];
      for (const name of ["Noir", "S"]) chips.find((chip) => chip.textContent === name).click();
    });
    const stock = dialog.getByTestId("draft").first().getByRole("textbox", { name: "Stock" });
    await stock.waitFor();
    await stock.selectText();
    await page.keyboard.press("Backspace");
    await page.keyboard.type("-7");
    assert.equal(await stock.inputValue(), "-7");
    await page.keyboard.press("End");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Backspace");
    assert.equal(await stock.inputValue(), "");
    await page.keyboard.type("-x12");
    assert.equal(await stock.inputValue(), "-12");

    await page.waitForFunction(() => !document.querySelector("[data-testid=apply]").disabled);
    await dialog.getByTestId("apply").click();
    await dialog.getByTestId("result-head").waitFor();
    const [{ drafts }] = await argsOf(bridge, "combinations_plan");
    assert.equal(drafts[0].quantity, -12);
    assert.deepEqual(problems, []);
  });

  test("bulk: grid, filter, a stock preview, a blocked EAN13 and images", async () => {
    const { page, problems, bridge } = await openPage(browser, origin, {
      combos_grid: { ok: fixtures.combos_grid },
      combos_preview: [{ ok: fixtures.combos_preview }, { ok: fixtures["combos_preview.blocked"] }],
      combos_images_preview: { ok: fixtures.combos_images_preview },
      bulk_apply: { ok: fixtures["bulk_apply.combinations"] },
    });
    await page.click("[data-open=combos]");
    const dialog = page.locator("[role=dialog]");
    await dialog.getByText("Déclinaisons en masse").waitFor();
    await page.waitForFunction(() => document.querySelectorAll("[data-testid=combo-rows] tbody tr").length === 6);
    assert.equal(
      await dialog.getByTestId("dlg-subtitle").textContent(),
      "2 produits · 6 déclinaisons · 1 produit sans déclinaison ignoré",
    );
    assert.equal(await dialog.getByTestId("apply").isDisabled(), true);

    // Filtering on Bleu shows three rows; "Tout cocher" ticks those only.
    await dialog.getByRole("group", { name: "Couleur" }).getByRole("button", { name: "Bleu" }).click();
    await page.waitForFunction(() => document.querySelectorAll("[data-testid=combo-rows] tbody tr").length === 3);
    await dialog.getByRole("checkbox", { name: "Tout cocher" }).click();
    await dialog.getByRole("checkbox", { name: "Tout cocher" }).click();
    await dialog.getByRole("checkbox", { name: "Cocher TS-ETE-01-2-11" }).click();
    await dialog.getByRole("textbox", { name: "Quantité" }).fill("-5");
    await dialog.getByText("-4", { exact: true }).waitFor();
    assert.deepEqual((await argsOf(bridge, "combos_preview"))[0], {
      productIds: [1, 2],
      comboIds: [4],
      op: { kind: "stock", mode: "adjust", value: -5, floorZero: true },
    });
    assert.equal(await dialog.getByTestId("apply").textContent(), "Modifier 1 déclinaison");
    assert.equal(await dialog.locator(".dlg-foot .grow").textContent(), "1 produit concerné");

    await dialog.getByRole("button", { name: "Réf. / EAN" }).click();
    await dialog.getByRole("button", { name: "EAN13", exact: true }).click();
    await dialog.getByRole("textbox", { name: "Nouvelle valeur" }).fill("3760123450041");
    await dialog.getByTestId("blocked").waitFor();
    assert.equal(await dialog.getByTestId("apply").textContent(), "Corriger pour continuer");
    assert.equal(await dialog.getByTestId("apply").isDisabled(), true);

    await dialog.getByRole("button", { name: "Images" }).click();
    await dialog.getByRole("button", { name: "Image 1 (couverture)" }).click();
    await dialog.getByText("image 1, image 2").waitFor();
    // The first preview may have gone out before the click: wait for the one after it.
    const wanted = JSON.stringify({ 1: [2, 1] });
    for (let tries = 0; tries < 50; tries += 1) {
      const last = (await argsOf(bridge, "combos_images_preview")).at(-1);
      if (JSON.stringify(last.images) === wanted) break;
      await page.waitForTimeout(100);
    }
    assert.deepEqual((await argsOf(bridge, "combos_images_preview")).at(-1), {
      productIds: [1, 2],
      comboIds: [4],
      images: { 1: [2, 1] },
    });
    // The harness has no thumbnail scheme behind it.
    assert.deepEqual(
      problems.filter((problem) => !String(problem).includes("tavo-thumb")),
      [],
    );
  });
});
