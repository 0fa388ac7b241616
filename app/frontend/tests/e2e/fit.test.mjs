// Controls that fit, in the window's two sizes (1440 × 900 and the smallest,
// 1100 × 700), in Chromium with the bundled fonts: one table of (screen or
// dialog, element) cases, each element checked for overflow (its content no
// wider and no taller than its box, its buttons and fields included), for
// lying inside the window, and for what the case adds (one line, one row, a
// form that fills its dialog, a visible swatch, the primary look).

import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import { loadFixtures, openPage } from "./mock-bridge.mjs";
import { servePage, serveTestPage } from "./suites.mjs";
import { openWorkspace } from "./workspace-script.mjs";

const fixtures = loadFixtures();
const artifacts = process.env.ARTIFACTS;
const SIZES = [
  [1440, 900],
  [1100, 700],
];

// What is wrong with the element's box, as a list of texts (empty when it fits).
async function boxFaults(locator, checks = []) {
  return locator.evaluate((element, wanted) => {
    const faults = [];
    const name = (node) => `${node.tagName.toLowerCase()} « ${(node.textContent ?? "").trim().slice(0, 30)} »`;
    const outer = element.getBoundingClientRect();
    if (outer.width === 0 || outer.height === 0) faults.push(`${name(element)} has no size`);
    // A region that scrolls its rows up and down may be taller inside than its
    // box; nothing may be wider, and what lies in it may sit below the fold.
    const scrollsDown = ["auto", "scroll"].includes(getComputedStyle(element).overflowY);
    const inside = [element, ...element.querySelectorAll("button, input, select, .badge")];
    for (const node of inside) {
      const r = node.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      const vertical = !scrollsDown && node.closest("table") === null;
      if (node.scrollWidth > node.clientWidth + 1)
        faults.push(`${name(node)}: ${node.scrollWidth} px wide in ${node.clientWidth}`);
      if (vertical && node.scrollHeight > node.clientHeight + 1)
        faults.push(`${name(node)}: ${node.scrollHeight} px high in ${node.clientHeight}`);
      if (r.left < -0.5 || r.right > innerWidth + 0.5 || (vertical && (r.top < -0.5 || r.bottom > innerHeight + 0.5)))
        faults.push(`${name(node)} past the window (${Math.round(r.right)}, ${Math.round(r.bottom)})`);
      if (node !== element && (r.left < outer.left - 0.5 || r.right > outer.right + 0.5))
        faults.push(`${name(node)} past its control`);
    }
    const lines = (node) => {
      const range = document.createRange();
      range.selectNodeContents(node);
      return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
    };
    for (const check of wanted) {
      if (check === "one line" && lines(element) > 1) faults.push(`${name(element)} on ${lines(element)} lines`);
      if (check === "one row") {
        const centres = [...element.children].map((child) => {
          const r = child.getBoundingClientRect();
          return (r.top + r.bottom) / 2;
        });
        if (Math.max(...centres) - Math.min(...centres) > 2) faults.push(`${name(element)} on several rows`);
      }
      if (check === "visible" && (outer.width < 8 || outer.height < 8))
        faults.push(`${name(element)} is ${outer.width} × ${outer.height}`);
      if (check === "primary" && getComputedStyle(element).backgroundColor !== "rgb(14, 107, 99)")
        faults.push(`${name(element)} is not primary: ${getComputedStyle(element).backgroundColor}`);
      if (check === "fills dialog") {
        // The form takes the dialog's width and the footer follows it.
        const dialog = element.closest("[role=dialog]").getBoundingClientRect();
        const foot = element.closest("[role=dialog]").querySelector(".dlg-foot").getBoundingClientRect();
        if (outer.width < dialog.width - 2) faults.push(`the form is ${outer.width} px wide in ${dialog.width}`);
        if (foot.top - outer.bottom > 1)
          faults.push(`${Math.round(foot.top - outer.bottom)} px between form and footer`);
        if (dialog.bottom - foot.bottom > 1) faults.push("the footer is not at the dialog's foot");
      }
    }
    return faults;
  }, checks);
}

async function expectFits(page, cases, label) {
  const faults = [];
  for (const { element, locate, checks } of cases) {
    const locator = locate(page);
    await locator.first().waitFor({ state: "attached" });
    const count = await locator.count();
    for (let i = 0; i < count; i += 1) {
      for (const fault of await boxFaults(locator.nth(i), checks)) faults.push(`${label}, ${element}: ${fault}`);
    }
  }
  return faults;
}

async function screenshot(page, name) {
  if (!artifacts) return;
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: join(artifacts, `fit-${name}.png`) });
}

const dialog = (page) => page.locator("[role=dialog]");

// The bulk dialogs and the documents dialog, each on its own page.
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

describe("dialogs fit the window in Chromium", { timeout: 240_000 }, () => {
  let origin;
  let browser;
  serveTestPage("fit", (started) => ({ origin, browser } = started));

  for (const [width, height] of SIZES) {
    test(`every dialog's controls fit at ${width} × ${height}`, async () => {
      const faults = [];
      for (const { dialog: name, ready, elements } of DIALOG_CASES) {
        const { page, problems } = await openPage(browser, origin, DIALOG_SCRIPT, { width, height });
        await page.click(`[data-open=${name}]`);
        await dialog(page).waitFor();
        await ready?.(page);
        faults.push(...(await expectFits(page, elements, `${name} ${width}`)));
        await screenshot(page, `${name}-${width}`);
        // The harness has no thumbnail scheme behind it.
        assert.deepEqual(
          problems.filter((problem) => !String(problem).includes("tavo-thumb")),
          [],
        );
        await page.close();
      }
      assert.deepEqual(faults, []);
    });
  }
});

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

describe("screens fit the window in Chromium", { timeout: 240_000 }, () => {
  let origin;
  let browser;
  servePage((started) => ({ origin, browser } = started));

  for (const [width, height] of SIZES) {
    test(`every screen's controls fit at ${width} × ${height}`, async () => {
      const faults = [];
      for (const { screen, script = {}, ready, elements } of SCREEN_CASES) {
        const { page, problems, bridge } = await openWorkspace(browser, origin, screen, script);
        await page.setViewportSize({ width, height });
        await ready?.(page, bridge);
        faults.push(...(await expectFits(page, elements, `${screen} ${width}`)));
        await screenshot(page, `${screen.toLowerCase()}-${width}`);
        assert.deepEqual(problems, []);
        await page.close();
      }
      assert.deepEqual(faults, []);
    });
  }
});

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

describe("error states in Chromium", { timeout: 90_000 }, () => {
  let origin;
  let browser;
  servePage((started) => ({ origin, browser } = started));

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
