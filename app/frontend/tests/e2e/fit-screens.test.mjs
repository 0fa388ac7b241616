// The screens' controls fit the window's two sizes (1440 × 900 and the
// smallest, 1100 × 700), in Chromium with the bundled fonts: a table of
// (screen, element) cases, each screen opened once and checked at both
// sizes; and the error states of the import in the error colours.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { expectFits, screenshot, SIZES } from "./fit.mjs";
import { servePage } from "./suites.mjs";
import { fixtures, openWorkspace } from "./workspace-script.mjs";

// A journal line whose values are far longer than a column.
const longLine = {
  productId: 2,
  field: "description",
  old: "Ancienne description ".repeat(20),
  new: "Nouvelle description ".repeat(20),
  status: "error",
  message: "refusé par la boutique : ".repeat(8),
  label: 'MUG-001 · Mug "L\'Original" 33 cl avec un nom vraiment très long pour la colonne',
};

const SCREEN_CASES = [
  {
    screen: "Catalogue",
    elements: [{ element: "freshness label", locate: (page) => page.getByTestId("freshness"), checks: ["one line"] }],
  },
  {
    screen: "Commandes",
    script: { orders_list: { ok: fixtures.orders_list }, sales_sync: { ok: fixtures.sales_sync } },
    ready: async (page, bridge) => {
      await page.getByTestId("orders-table").locator("tbody tr").nth(5).waitFor();
      await bridge.waitForCommand("orders_list", 2);
    },
    elements: [
      {
        element: "bar",
        locate: (page) => page.getByRole("button", { name: "Actualiser" }).locator("xpath=.."),
        checks: ["one row"],
      },
      { element: "table", locate: (page) => page.getByTestId("orders-table").locator("xpath=..") },
      {
        element: "dates and totals",
        locate: (page) =>
          page.getByTestId("orders-table").locator("tbody tr td:nth-child(3), tbody tr td:nth-child(6)"),
        checks: ["one line"],
      },
      { element: "header « Suivi »", locate: (page) => page.getByRole("columnheader", { name: "Suivi" }) },
      { element: "lock badge", locate: (page) => page.getByTestId("orders-table").locator(".badge") },
    ],
  },
  {
    screen: "Journal",
    script: {
      journal_list: { ok: fixtures.journal_list },
      journal_detail: { ok: [longLine, ...fixtures.journal_detail] },
    },
    ready: async (page) => {
      await page.locator(".jaction").first().click();
      await page.getByTestId("journal-detail").locator("tbody td").first().waitFor();
    },
    elements: [
      { element: "actions and detail", locate: (page) => page.getByTestId("journal-actions").locator("xpath=..") },
      { element: "detail", locate: (page) => page.getByTestId("journal-detail") },
    ],
  },
];

// An import whose second line the shop refuses.
const refusedLine = {
  line: 3,
  key: "INCONNU-9",
  name: "",
  productId: null,
  action: "error",
  diffs: [],
  detail: "stock : nombre entier attendu",
};
const importWithError = {
  ...fixtures.import_preview,
  counts: { ...fixtures.import_preview.counts, error: 1 },
  lines: [refusedLine, ...fixtures.import_preview.lines],
};

describe("screens fit the window in Chromium", { timeout: 150_000 }, () => {
  let origin;
  let browser;
  servePage((started) => ({ origin, browser } = started));

  test("every screen's controls fit at 1440 × 900 and 1100 × 700", async () => {
    const faults = [];
    for (const { screen, script = {}, ready, elements } of SCREEN_CASES) {
      const { page, problems, bridge } = await openWorkspace(browser, origin, screen, script);
      await ready?.(page, bridge);
      for (const [width, height] of SIZES) {
        await page.setViewportSize({ width, height });
        faults.push(...(await expectFits(page, elements, `${screen} ${width}`)));
        await screenshot(page, `${screen.toLowerCase()}-${width}`);
      }
      assert.deepEqual(problems, []);
      await page.close();
    }
    assert.deepEqual(faults, []);
  });

  test("a duplicate mapping, an error row and the error figure take the error look", async () => {
    const { page, problems } = await openWorkspace(browser, origin, "Import / export", {
      import_open: { ok: fixtures.import_open },
      import_preview: { ok: importWithError },
    });
    await page.getByTestId("import-file").setInputFiles({
      name: "stock.csv",
      mimeType: "text/csv",
      buffer: Buffer.from("Référence;Stock\nMUG-001;77\n"),
    });
    const look = (locator) =>
      locator.evaluate((element) => {
        const cell = element.closest("td") ?? element;
        return {
          color: getComputedStyle(element).color,
          ground: getComputedStyle(cell).backgroundColor,
        };
      });
    const ERR = "rgb(154, 29, 18)";
    const BAD_ROW = "rgb(253, 246, 245)";
    // The second column on the key's field as well: "En double", in the error colour, on a bad row.
    await page.getByLabel("Champ pour Stock").selectOption({ label: "Référence (clé)" });
    const twice = page.getByText("En double", { exact: true });
    assert.deepEqual(await look(twice), { color: ERR, ground: BAD_ROW });
    await page.getByLabel("Champ pour Stock").selectOption({ label: "Nom" });
    await page.getByRole("button", { name: "Aperçu de l'import" }).click();
    const detail = page.getByText(refusedLine.detail, { exact: true }).last();
    await detail.waitFor();
    assert.deepEqual(await look(detail), { color: ERR, ground: BAD_ROW });
    const figure = page.locator(".import-figures > div", { hasText: "Erreurs" });
    assert.equal((await look(figure)).color, ERR);
    await screenshot(page, "import-errors");
    assert.deepEqual(problems, []);
    await page.close();
  });
});
