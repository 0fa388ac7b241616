// The catalogue grid in Debian's Chromium, mounted on its own page
// (src/features/catalogue/harness) built here with the page's code, served on loopback with
// the window's policy, over the shared mock bridge. The catalogue commands
// are answered by a catalogue of 100,000 products made up in the page, so the
// test sees exactly which rows and selections the grid asks for.
//
// Environment (as scripts/test-page.sh sets it; each has a default so the
// file also runs alone): PAGE_MANIFEST (the policy), IPC_INIT (the window's
// IPC script).

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { buildTestPage } from "./harness-build.mjs";
import { gridFocused, launchBrowser, loadFixtures, openPage, startServer } from "./mock-bridge.mjs";

const here = dirname(fileURLToPath(import.meta.url));
process.env.IPC_INIT ??= join(here, "../../../shell/bridge/ipc-init.js");

const TOTAL = 100_000;

// Chromium cannot load the window's thumbnail scheme; anything else is a fault.
const realProblems = (problems) => problems.filter((p) => p !== "Failed to load resource: net::ERR_UNKNOWN_URL_SCHEME");
// The most rows one scroll step may ask for: the rows in view and 60 on each side.
const MAX_LIMIT = 300;

// Runs in the page before the mock bridge: when the bridge installs its
// channel, the catalogue commands are answered here from a made-up catalogue
// (and logged like every other call); the rest goes to the bridge's script.
function catalogueChannel(total) {
  const product = (id) => ({
    id,
    reference: `REF-${id}`,
    name: `Produit ${id}`,
    category: "Tasses",
    price: `${(id % 97) + 0.5}`,
    priceTtc: `${((id % 97) + 0.5) * 1.2}`,
    wholesalePrice: "4.000000",
    margin: id % 7 === 0 ? null : "-12.5",
    quantity: id % 13,
    ean13: id % 5 === 0 ? "" : String(3760000000000 + id),
    active: id % 3 !== 0,
    imageId: id % 10 === 0 ? id : 0,
  });
  const count = (query) => (query.search ? 500 : total);
  const idAt = (query, position) => (query.desc ? count(query) - position : position + 1);
  const positionOf = (query, id) => (query.desc ? count(query) - id : id - 1);
  const answers = {
    catalog_query({ query }) {
      const rows = [];
      const end = Math.min(query.offset + Math.min(query.limit, 1000), count(query));
      for (let p = query.offset; p < end; p++) rows.push(product(idAt(query, p)));
      return { total: count(query), rows };
    },
    catalog_selection({ query, ranges, hidden }) {
      const ids = [];
      for (const [start, end] of ranges)
        for (let p = start; p < Math.min(end, count(query)); p++) ids.push(idAt(query, p));
      ids.push(...hidden);
      const distinct = new Set(ids);
      return { ids, hidden, stats: { count: distinct.size, sumPrice: "12.50", avgPrice: "12.50", sumStock: 7 } };
    },
    catalog_positions({ query, ids }) {
      const shown = ids.filter((id) => id >= 1 && id <= count(query));
      return {
        positions: shown.map((id) => positionOf(query, id)).sort((a, b) => a - b),
        hidden: ids.filter((id) => !shown.includes(id)),
      };
    },
  };
  // The addresses of the images the grid draws, and any refusal by the policy.
  window.__images = [];
  window.__violations = [];
  const source = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, "src");
  Object.defineProperty(HTMLImageElement.prototype, "src", {
    configurable: true,
    get() {
      return source.get.call(this);
    },
    set(value) {
      window.__images.push(String(value));
      source.set.call(this, value);
    },
  });
  document.addEventListener("securitypolicyviolation", (event) =>
    window.__violations.push(`${event.violatedDirective} ${event.blockedURI}`),
  );

  let installed;
  Object.defineProperty(window, "webkit", {
    configurable: true,
    get: () => installed,
    set(value) {
      const tavo = value.messageHandlers.tavo;
      const forward = tavo.postMessage.bind(tavo);
      tavo.postMessage = (message) => {
        const cut = message.indexOf("\n");
        const name = message.slice(0, cut);
        if (!(name in answers)) return forward(message);
        const args = JSON.parse(message.slice(cut + 1));
        window.__mock.log.push({ name, args });
        const value = answers[name](args);
        return new Promise((resolve) => setTimeout(() => resolve(JSON.stringify({ ok: true, value })), 5));
      };
      installed = value;
    },
  });
}

const SCRIPT = {
  catalog_open: {
    ok: {
      profileId: "p1",
      name: "Boutique",
      url: "https://b.example",
      station: "",
      count: TOTAL,
      lastSyncAt: 1,
      needsFullSync: false,
    },
  },
  views_get: { ok: null },
  views_set: { ok: null },
  catalog_export: { ok: loadFixtures().catalog_export },
};

describe("catalogue grid in Chromium", { timeout: 120_000 }, () => {
  let scratch;
  let server;
  let origin;
  let browser;

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "vardelle-grid-"));
    const manifest = await buildTestPage({
      root: join(here, "../../src/features/catalogue/harness"),
      outDir: join(scratch, "dist"),
    });
    ({ server, origin } = await startServer(join(scratch, "dist"), manifest));
    browser = await launchBrowser();
    await browser.context.addInitScript(catalogueChannel, TOTAL);
  });

  after(async () => {
    await browser?.close();
    server?.close();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  async function openGrid(script = SCRIPT) {
    const opened = await openPage(browser, origin, script);
    await opened.bridge.waitForCommand("catalog_query");
    await opened.page
      .locator("[data-testid=status]")
      .getByText(/^100\s000 lignes$/)
      .waitFor();
    return opened;
  }

  const queries = async (bridge) =>
    (await bridge.commands()).filter((c) => c.name === "catalog_query").map((c) => c.args.query);
  const calls = (page) => page.evaluate(() => window.__gridCalls ?? []);

  // Clicks a cell of the first data row inside the "Nom" column, whatever the row markers' width.
  async function clickName(page, row = 0) {
    const box = await page.locator(".grid-wrap canvas").first().boundingBox();
    // Markers take at most 80 px; the name column starts after 44 + 70 + 130 px.
    await page.mouse.click(box.x + 80 + 244 + 140, box.y + 34 + 17 + row * 34);
    await gridFocused(page);
  }

  test("scrolling 100,000 rows asks only for the rows in view, under the policy", async () => {
    const { page, problems, bridge, requests } = await openGrid();
    const scroller = page.locator(".dvn-scroller").first();
    await scroller.hover();
    for (let i = 0; i < 15; i++) {
      await page.mouse.wheel(0, 2_000);
      await page.waitForTimeout(20);
    }
    // A jump to the middle, as when the scroll bar is dragged.
    await scroller.evaluate((element) => (element.scrollTop = element.scrollHeight / 2));
    await page.waitForFunction(() =>
      window.__mock.log.some((c) => c.name === "catalog_query" && c.args.query.offset > 40_000),
    );
    await page.waitForFunction(() => document.querySelector(".grid-wrap")?.textContent?.includes("Produit 500"));

    const asked = await queries(bridge);
    assert.ok(asked.length >= 3, `only ${asked.length} queries`);
    for (const query of asked) {
      assert.ok(query.limit > 0 && query.limit <= MAX_LIMIT, `a query asked for ${query.limit} rows`);
    }
    const requested = asked.reduce((sum, q) => sum + q.limit, 0);
    assert.ok(requested < TOTAL / 10, `${requested} rows requested in all`);
    assert.deepEqual(Object.keys(asked[0]).sort(), [
      "active",
      "any",
      "category",
      "conditions",
      "desc",
      "limit",
      "offset",
      "quick",
      "search",
      "sort",
    ]);
    assert.equal(asked[0].offset, 0);

    if (process.env.ARTIFACTS) {
      mkdirSync(process.env.ARTIFACTS, { recursive: true });
      await page.screenshot({ path: join(process.env.ARTIFACTS, "grid-chromium.png"), timeout: 10_000 });
    }
    // Thumbnails are asked of the window's scheme, which the policy allows
    // (Chromium itself has no such scheme: those loads fail, and only those).
    const images = await page.evaluate(() => window.__images.filter((url) => !url.startsWith("data:")));
    assert.ok(images.length > 0, "no thumbnail drawn");
    for (const url of images) assert.match(url, /^tavo-thumb:\/\/localhost\/p1\/\d*0$/);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    assert.ok(
      requests.every((url) => url.startsWith(origin) || url.startsWith("tavo-thumb://localhost/p1/")),
      requests.join("\n"),
    );
    assert.deepEqual(realProblems(problems), []);
    await page.close();
  });

  test("selecting all travels as one range; a filter keeps the selected products as hidden ones", async () => {
    const { page, problems, bridge } = await openGrid();
    await clickName(page);
    await page.keyboard.press("Control+a");
    await bridge.waitForCommand("catalog_selection");
    const selection = (await bridge.commands()).find((c) => c.name === "catalog_selection").args;
    assert.deepEqual(selection.ranges, [[0, TOTAL]]);
    assert.deepEqual(selection.hidden, []);
    assert.deepEqual(Object.keys(selection).sort(), ["hidden", "query", "ranges"]);
    await page
      .locator("[data-testid=selbar]")
      .getByText(/^100\s000 sélectionnés$/)
      .waitFor();

    // A search hides most of the selected products: they stay selected, as hidden ones.
    await page.getByLabel("Rechercher").fill("tasse");
    await bridge.waitForCommand("catalog_positions");
    await page
      .locator("[data-testid=selbar]")
      .getByText(/dont 99\s500 masqués par le filtre/)
      .waitFor();
    const positions = (await bridge.commands()).find((c) => c.name === "catalog_positions").args;
    assert.equal(positions.query.search, "tasse");

    await page.locator("[data-testid=selbar]").getByRole("button", { name: "Tout désélectionner" }).click();
    await page.locator("[data-testid=selbar]").waitFor({ state: "detached" });
    assert.deepEqual(realProblems(problems), []);
    await page.close();
  });

  test("parked behind another screen, the grid keeps its place and selection; a reload finds the selection again", async () => {
    const { page, problems, bridge } = await openGrid();
    const scroller = page.locator(".dvn-scroller").first();
    await scroller.evaluate((element) => (element.scrollTop = 34 * 5_000));
    await page.waitForFunction(() => document.querySelector(".grid-wrap")?.textContent?.includes("Produit 5001"));
    // A right click selects the row under the pointer.
    const box = await page.locator(".grid-wrap canvas").first().boundingBox();
    await page.mouse.click(box.x + 80 + 244 + 140, box.y + 34 + 17 + 3 * 34, { button: "right" });
    await page.getByRole("menu").getByText("1 ligne sélectionnée").waitFor();
    await page.getByTestId("menu-veil").click({ position: { x: 5, y: 5 } });
    const [[position]] = (await bridge.commands()).filter((c) => c.name === "catalog_selection").at(-1).args.ranges;
    assert.ok(position > 4_900, `row ${position} selected`);
    const scrolled = await scroller.evaluate((element) => element.scrollTop);

    const before = (await bridge.commands()).length;
    await page.getByLabel("Autre écran").check();
    assert.equal(await page.getByTestId("catalogue").isVisible(), false);
    await page.waitForTimeout(100);
    await page.getByLabel("Autre écran").uncheck();
    await page.getByTestId("selbar").getByText("1 sélectionné", { exact: true }).waitFor();
    assert.equal(await scroller.evaluate((element) => element.scrollTop), scrolled);
    assert.ok(await page.evaluate(() => document.querySelector(".grid-wrap").textContent.includes("Produit 5001")));
    assert.deepEqual((await bridge.commands()).slice(before), [], "asked again after coming back");

    // A reload: the rows in view again, and the selected product found by its id before its figures are asked.
    await page.getByRole("button", { name: "Recharger" }).click();
    await bridge.waitForCommand("catalog_selection", 2);
    const reloaded = (await bridge.commands()).slice(before);
    assert.deepEqual(
      reloaded.map((c) => c.name),
      ["catalog_query", "catalog_positions", "catalog_selection"],
    );
    assert.ok(reloaded[0].args.query.offset > 4_000, `reload from row ${reloaded[0].args.query.offset}`);
    assert.deepEqual(reloaded[1].args.ids, [position + 1]);
    assert.deepEqual(reloaded[2].args.ranges, [[position, position + 1]]);

    // A pasted value goes to the grid's cells only while the grid shows.
    await clickName(page, 1);
    const paste = () =>
      page.evaluate(() => {
        const data = new DataTransfer();
        data.setData("text/plain", "9,90");
        document.body.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true }));
      });
    await page.getByLabel("Autre écran").check();
    await paste();
    await page.waitForTimeout(100);
    assert.deepEqual(
      (await calls(page)).filter((c) => c.title),
      [],
    );
    await page.getByLabel("Autre écran").uncheck();
    await paste();
    await page.waitForFunction(() => (window.__gridCalls ?? []).some((c) => c.title));
    assert.deepEqual(realProblems(problems), []);
    await page.close();
  });

  test("a value pasted onto five cells becomes five cell edits; the cell menu fills down", async () => {
    const { page, bridge } = await openGrid();
    await clickName(page);
    // From "Nom" to "Prix HT", then four rows down.
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    for (let i = 0; i < 4; i++) await page.keyboard.press("Shift+ArrowDown");
    // Shortcuts are named, and answered, with Ctrl on Linux.
    await page.locator("[data-testid=status]").getByText("Ctrl+C · Ctrl+V · Ctrl+D recopier · clic droit").waitFor();
    await page
      .locator("[data-testid=status]")
      .getByText(/^Nombre : 5$/)
      .waitFor();

    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData("text/plain", "9,90\r\n");
      (document.activeElement ?? document.body).dispatchEvent(
        new ClipboardEvent("paste", { clipboardData: data, bubbles: true }),
      );
    });
    await page.waitForFunction(() => (window.__gridCalls ?? []).some((c) => c.title));
    const [pasted] = (await calls(page)).filter((c) => c.title);
    assert.equal(pasted.title, "Coller dans « Prix HT »");
    assert.deepEqual(
      pasted.edits,
      [1, 2, 3, 4, 5].map((id) => ({ id, column: "price", value: "9,90" })),
    );

    // The Super key is the desktop's: only Ctrl+D fills down.
    await page.keyboard.press("Meta+d");
    await page.keyboard.press("Control+d");
    await page.waitForFunction(() => (window.__gridCalls ?? []).filter((c) => c.title).length >= 2);
    assert.deepEqual(
      (await calls(page)).filter((c) => c.title).map((c) => c.title),
      ["Coller dans « Prix HT »", "Recopier vers le bas « Prix HT »"],
    );

    const box = await page.locator(".grid-wrap canvas").first().boundingBox();
    await page.mouse.click(box.x + 80 + 244 + 280 + 170 + 40, box.y + 34 + 17 + 2 * 34, { button: "right" });
    const menu = page.getByRole("menu");
    await menu.getByText("5 cellules · Prix HT, lignes 1 à 5").waitFor();
    assert.deepEqual(await menu.locator(".sk").allTextContents(), ["Ctrl+C", "Ctrl+V", "Ctrl+D", "Ctrl+E", "⌫"]);
    await menu.getByRole("menuitem", { name: /Recopier vers le bas/ }).click();
    await page.waitForFunction(() => (window.__gridCalls ?? []).filter((c) => c.title).length >= 3);
    const filled = (await calls(page)).filter((c) => c.title)[2];
    await page.getByRole("menu").waitFor({ state: "detached" });
    assert.equal(filled.title, "Recopier vers le bas « Prix HT »");
    assert.deepEqual(
      filled.edits.map((e) => e.value),
      ["1.5", "1.5", "1.5", "1.5", "1.5"],
    );

    // Copy: the range's cells as text, rows by line feeds.
    await page.evaluate(() =>
      window.addEventListener("copy", (event) => (window.__copied = event.clipboardData.getData("text/plain"))),
    );
    await page.keyboard.press("Control+c");
    await page.waitForFunction(() => window.__copied !== undefined);
    assert.equal(await page.evaluate(() => window.__copied), "1.5\n2.5\n3.5\n4.5\n5.5");

    // Double-click opens the product card. A busy machine can deliver it as two
    // single clicks: the cell is current then, and Enter opens its product as well.
    await page.mouse.dblclick(box.x + 80 + 244 + 140, box.y + 34 + 17 + 3 * 34);
    const productAsked = () => page.waitForFunction(() => (window.__gridCalls ?? []).some((c) => c.product));
    if (!(await productAsked().catch(() => null))) {
      await page.keyboard.press("Enter");
      await productAsked();
    }
    assert.deepEqual(
      (await calls(page)).find((c) => c.product),
      { product: 4 },
    );

    // Right click on a row outside the range: that row alone is selected, then the row menu.
    await page.mouse.click(box.x + 80 + 244 + 140, box.y + 34 + 17 + 7 * 34, { button: "right" });
    await page.getByRole("menu").getByText("1 ligne sélectionnée").waitFor();
    const rowSelection = (await bridge.commands()).filter((c) => c.name === "catalog_selection").at(-1).args;
    assert.deepEqual(rowSelection.ranges, [[7, 8]]);
    await page.getByRole("menuitem", { name: "Modifier en masse" }).hover();
    if (process.env.ARTIFACTS)
      await page.screenshot({ path: join(process.env.ARTIFACTS, "grid-menu-chromium.png"), timeout: 10_000 });
    await page.getByRole("menuitem", { name: /^Prix…/ }).click();
    await page.waitForFunction(() => (window.__gridCalls ?? []).some((c) => c.bulk));
    assert.deepEqual(
      (await calls(page)).find((c) => c.bulk),
      { bulk: "price", ids: 1 },
    );

    // The view's export: every product of the filter, the shown columns without the photo.
    await page.getByRole("button", { name: "Exporter la vue" }).click();
    await bridge.waitForCommand("catalog_export");
    const exported = (await bridge.commands()).find((c) => c.name === "catalog_export").args;
    assert.deepEqual(exported.ids, []);
    assert.deepEqual(exported.columns, [
      "id",
      "reference",
      "name",
      "category",
      "price",
      "priceTtc",
      "wholesalePrice",
      "margin",
      "quantity",
      "ean13",
      "active",
    ]);
    assert.ok(
      (await bridge.names()).every((name) => name !== "views_set"),
      "nothing to save",
    );
    await page.close();
  });

  test("views are saved only once the stored ones were read, with the column layout", async () => {
    const stored = {
      views: [
        {
          name: "Chères",
          search: "",
          active: true,
          quick: null,
          category: null,
          sort: { col: "price", desc: true },
          adv: { conditions: [], any: false },
        },
      ],
      cols: [
        { id: "name", width: 200 },
        { id: "id", width: 70 },
      ],
    };
    const { page, bridge, problems } = await openGrid({
      ...SCRIPT,
      views_get: { ok: JSON.stringify(stored), hold: true },
    });
    const columnsMenu = async () => {
      await page.getByRole("button", { name: "Colonnes", exact: true }).click();
      return page.getByRole("menu");
    };
    let menu = await columnsMenu();
    await menu.getByText("Colonnes affichées · glisser un en-tête pour déplacer").waitFor();
    await menu.getByRole("checkbox", { name: "EAN13" }).uncheck();
    await page.getByTestId("menu-veil").click();
    await page.waitForTimeout(100);
    assert.ok(!(await bridge.names()).includes("views_set"), "saved before the stored views were read");

    await bridge.release("views_get");
    await page.getByRole("tab", { name: "Chères" }).waitFor();
    menu = await columnsMenu();
    // The stored order first, then the missing columns.
    const labels = await menu.locator("label").allTextContents();
    assert.deepEqual(labels.slice(0, 4), ["Nom", "ID", "Photo", "Référence"]);
    await menu.getByRole("checkbox", { name: "Photo" }).uncheck();
    await bridge.waitForCommand("views_set");
    await page.getByTestId("menu-veil").click();

    await page.getByRole("tab", { name: "Chères" }).click();
    await page.waitForFunction(() =>
      window.__mock.log.some((c) => c.name === "catalog_query" && c.args.query.sort === "price" && c.args.query.desc),
    );
    await page.getByRole("button", { name: "+ Enregistrer la vue" }).click();
    const name = page.getByPlaceholder("Nom de la vue");
    await name.fill("Tout le catalogue");
    assert.equal(await page.getByRole("button", { name: "Enregistrer", exact: true }).isDisabled(), true);
    await name.fill("Mes tasses");
    await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
    await page.getByRole("tab", { name: "Mes tasses" }).waitFor();
    const saves = (await bridge.commands()).filter((c) => c.name === "views_set").map((c) => JSON.parse(c.args.views));
    const last = saves.at(-1);
    assert.deepEqual(
      last.views.map((v) => v.name),
      ["Chères", "Mes tasses"],
    );
    assert.deepEqual(last.views[1].sort, { col: "price", desc: true });
    assert.equal(last.views[1].active, true);
    assert.equal(last.cols.find((c) => c.id === "imageId").hidden, true);

    await page.getByRole("button", { name: "Supprimer la vue Mes tasses" }).click();
    await page.waitForFunction(() => window.__mock.log.filter((c) => c.name === "views_set").length >= 3);
    assert.equal(await page.getByRole("tab", { name: "Tout le catalogue" }).getAttribute("aria-selected"), "true");
    assert.deepEqual(realProblems(problems), []);
    await page.close();
  });

  test("sorting by a header and the advanced filter reach the query", async () => {
    const { page, bridge, problems } = await openGrid();
    const lastQuery = async () => (await queries(bridge)).at(-1);
    const box = await page.locator(".grid-wrap canvas").first().boundingBox();
    // The "Nom" header: a click sorts ascending, a second one descending.
    await page.mouse.click(box.x + 80 + 244 + 140, box.y + 17);
    await page.waitForFunction(() =>
      window.__mock.log.some((c) => c.name === "catalog_query" && c.args.query.sort === "name"),
    );
    assert.equal((await lastQuery()).desc, false);
    await page.mouse.click(box.x + 80 + 244 + 140, box.y + 17);
    await page.waitForFunction(() =>
      window.__mock.log.some((c) => c.name === "catalog_query" && c.args.query.sort === "name" && c.args.query.desc),
    );
    await page.getByRole("tab", { name: "Tout le catalogue" }).locator("..").getByTitle("Modifiée").waitFor();

    await page.getByRole("button", { name: "Filtres", exact: true }).click();
    const panel = page.getByRole("region", { name: "Filtre avancé" });
    await panel.getByLabel("Champ").waitFor();
    assert.equal(await panel.getByLabel("Opérateur").inputValue(), "contains");
    await panel.getByLabel("Valeur").fill("tasse");
    await page.waitForFunction(() =>
      window.__mock.log.some(
        (c) => c.name === "catalog_query" && c.args.query.conditions.some((k) => k.value === "tasse"),
      ),
    );
    assert.deepEqual((await lastQuery()).conditions, [{ field: "name", op: "contains", value: "tasse" }]);
    await page.getByRole("button", { name: "Filtres · 1" }).waitFor();

    await panel.getByRole("button", { name: "+ Ajouter une condition" }).click();
    await panel.getByLabel("Champ").nth(1).selectOption("active");
    await panel
      .getByRole("group", { name: "Combinaison des conditions" })
      .getByRole("button", { name: "Au moins une (OU)" })
      .click();
    await page.waitForFunction(() => window.__mock.log.some((c) => c.name === "catalog_query" && c.args.query.any));
    assert.deepEqual((await lastQuery()).conditions[1], { field: "active", op: "is", value: "true" });
    await panel.getByRole("button", { name: "Tout effacer" }).click();
    await page.getByRole("button", { name: "Fermer le filtre avancé" }).click();
    await page.getByRole("button", { name: "Filtres", exact: true }).waitFor();

    for (const query of await queries(bridge)) assert.ok(query.limit <= MAX_LIMIT);
    assert.deepEqual(realProblems(problems), []);
    await page.close();
  });
});
