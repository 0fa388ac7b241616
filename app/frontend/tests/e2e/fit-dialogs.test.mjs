// The dialogs' controls fit the window's two sizes (1440 × 900 and the
// smallest, 1100 × 700), in Chromium with the bundled fonts: a table of
// (dialog, element) cases on the dialogs' own page, each dialog opened once
// and checked at both sizes.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { dialog, expectFits, screenshot, SIZES } from "./fit.mjs";
import { loadFixtures, openPage } from "./mock-bridge.mjs";
import { serveTestPage } from "./suites.mjs";

const fixtures = loadFixtures();

// The bulk dialogs and the documents dialog.
const DIALOG_CASES = [
  {
    dialog: "combos",
    ready: (page) =>
      page.waitForFunction(() => document.querySelectorAll("[data-testid=combo-rows] tbody tr").length === 6),
    elements: [{ element: "« Opération »", locate: (page) => dialog(page).getByRole("group", { name: "Opération" }) }],
  },
  {
    dialog: "promo",
    elements: [
      {
        element: "« Type de réduction »",
        locate: (page) => dialog(page).getByRole("group", { name: "Type de réduction" }),
        checks: ["one row"],
      },
    ],
  },
  {
    dialog: "texts",
    ready: (page) => dialog(page).getByTestId("kpis").waitFor(),
    elements: [
      {
        element: "« Mode »",
        locate: (page) => dialog(page).getByRole("group", { name: "Mode" }),
        checks: ["one row"],
      },
    ],
  },
  {
    dialog: "documents",
    elements: [
      {
        element: "« Sortie »",
        locate: (page) => dialog(page).getByRole("group", { name: "Sortie" }),
        checks: ["one row"],
      },
      { element: "form", locate: (page) => dialog(page).locator(".dlg-form"), checks: ["fills dialog"] },
      { element: "footer", locate: (page) => dialog(page).locator(".dlg-foot") },
    ],
  },
  {
    dialog: "duplicate",
    ready: (page) => page.getByText(fixtures.products_duplicate_preview.label).waitFor(),
    elements: [{ element: "form", locate: (page) => dialog(page).locator(".dlg-form"), checks: ["fills dialog"] }],
  },
  {
    dialog: "copy",
    ready: async (page) => {
      await dialog(page).getByPlaceholder("Référence, nom ou EAN").fill("MUG");
      await dialog(page).getByRole("group", { name: "Produits trouvés" }).waitFor();
    },
    elements: [{ element: "form", locate: (page) => dialog(page).locator(".dlg-form"), checks: ["fills dialog"] }],
  },
  {
    dialog: "combinations",
    ready: async (page) => {
      await dialog(page).getByTestId("existing").first().waitFor();
      for (const value of ["Noir", "Rouge", "S", "M", "XL"]) {
        await dialog(page).getByRole("button", { name: value, exact: true }).click();
      }
      await dialog(page).getByTestId("draft").nth(3).waitFor();
    },
    elements: [
      { element: "drafts", locate: (page) => dialog(page).getByTestId("drafts").locator("xpath=..") },
      {
        element: "colour swatch",
        locate: (page) => dialog(page).getByRole("button", { name: "Rouge", exact: true }).locator("span"),
        checks: ["visible"],
      },
    ],
  },
  {
    dialog: "product",
    ready: (page) => dialog(page).locator("button[type=submit]").waitFor(),
    elements: [
      { element: "save button", locate: (page) => dialog(page).locator("button[type=submit]"), checks: ["primary"] },
    ],
  },
];

const DIALOG_SCRIPT = {
  texts_languages: { ok: fixtures.texts_languages },
  texts_preview: { ok: fixtures.texts_preview },
  products_duplicate_preview: { ok: fixtures.products_duplicate_preview },
  products_copy_images_preview: { ok: fixtures.products_copy_images_preview },
  catalog_query: { ok: fixtures.catalog_query, pageOf: true },
  combos_grid: { ok: fixtures.combos_grid },
  combos_preview: { ok: fixtures.combos_preview },
  combinations_info: { ok: fixtures.combinations_info },
  combinations_generate: { ok: fixtures.combinations_generate },
  promo_preview: { ok: fixtures.promo_preview },
  product_detail: { ok: fixtures.product_detail },
  product_texts: { ok: fixtures["product_texts.card"] },
  order_lines: { ok: fixtures.order_lines },
};

describe("dialogs fit the window in Chromium", { timeout: 150_000 }, () => {
  let origin;
  let browser;
  serveTestPage("fit", (started) => ({ origin, browser } = started));

  test("every dialog's controls fit at 1440 × 900 and 1100 × 700", async () => {
    const { page, problems } = await openPage(browser, origin, DIALOG_SCRIPT);
    const faults = [];
    for (const { dialog: name, ready, elements } of DIALOG_CASES) {
      await page.setViewportSize({ width: SIZES[0][0], height: SIZES[0][1] });
      await page.click(`[data-open=${name}]`);
      await dialog(page).waitFor();
      await ready?.(page);
      for (const [width, height] of SIZES) {
        await page.setViewportSize({ width, height });
        faults.push(...(await expectFits(page, elements, `${name} ${width}`)));
        await screenshot(page, `${name}-${width}`);
      }
      await dialog(page).getByRole("button", { name: "Fermer" }).first().click();
      await dialog(page).waitFor({ state: "detached" });
    }
    assert.deepEqual(faults, []);
    // The harness has no thumbnail scheme behind it.
    assert.deepEqual(
      problems.filter((problem) => !String(problem).includes("tavo-thumb")),
      [],
    );
    await page.close();
  });
});
