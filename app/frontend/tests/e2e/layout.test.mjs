// How the built page sits in the window's sizes (1440 × 900, and the
// smallest, 1100 × 700) in Chromium, answered with the back end's own
// answers (fixtures/): bars and banners that come and go leave the grid's
// rows in place, fields keep room for what is typed, the profiles screen
// keeps its outcome and buttons in view, the busy pill leaves the status
// bar's hint readable.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { openPage } from "./mock-bridge.mjs";
import { servePage } from "./suites.mjs";
import { fixtures, mainRoadScript, openWorkspace } from "./workspace-script.mjs";

// A selection answer for whatever rows were asked (the figures do not matter here).
const selectionAnswer = {
  ok: { ids: [2, 3], hidden: [], stats: { count: 2, sumPrice: "10.00", avgPrice: "5.00", sumStock: 4 } },
};

// Where the grid draws its rows from: its top left corner and width (its
// height may give way to the selection bar, whose room the grid scrolls past).
const placeOf = async (locator) => {
  const { left, top, width } = await rectOf(locator);
  return { left, top, width };
};

const rectOf = (locator) =>
  locator.evaluate((element) => {
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  });

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// Whether the element lies wholly inside the window, as seen without scrolling.
const inView = (locator) =>
  locator.evaluate((element) => {
    const r = element.getBoundingClientRect();
    return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth && r.height > 0;
  });

describe("layout in Chromium", { timeout: 90_000 }, () => {
  let origin;
  let browser;
  servePage((started) => ({ origin, browser } = started));

  test("the selection bar and the error banner leave the grid's rows in place", async () => {
    const { page, bridge, problems } = await openWorkspace(browser, origin, "Catalogue", {
      catalog_selection: selectionAnswer,
      catalog_export: { err: { kind: "Validation", detail: "dossier introuvable" } },
    });
    const canvas = page.locator(".grid-wrap canvas").first();
    const before = await placeOf(canvas);
    // The row numbers select rows: the second one, then a shift-click on the fifth.
    const rowY = (row) => before.top + 34 + 17 + row * 34;
    await page.mouse.click(before.left + 15, rowY(1));
    await page.getByTestId("selbar").waitFor();
    assert.deepEqual(await placeOf(canvas), before, "the grid moved when the selection bar came");
    await page.keyboard.down("Shift");
    await page.mouse.click(before.left + 15, rowY(4));
    await page.keyboard.up("Shift");
    await page.waitForFunction(() =>
      window.__mock.log.some((c) => c.name === "catalog_selection" && JSON.stringify(c.args.ranges) === "[[1,5]]"),
    );

    // At 1440 px the bar's buttons hold on their lines: the bulk dialogs on one, export and deselect on the other.
    const tops = await page
      .getByTestId("selbar")
      .locator("button")
      .evaluateAll((buttons) => buttons.map((b) => Math.round(b.getBoundingClientRect().top)));
    assert.equal(tops.length, 12);
    assert.equal(new Set(tops).size, 2, `buttons on ${new Set(tops).size} lines`);

    // A failure arriving meanwhile shows over the screen, without moving the grid.
    await page.getByRole("button", { name: "Exporter la vue" }).click();
    await page.getByTestId("error-banner").getByText("Données invalides : dossier introuvable").waitFor();
    assert.deepEqual(await placeOf(canvas), before, "the grid moved when the error banner came");
    const selections = (await bridge.commands()).filter((c) => c.name === "catalog_selection");
    assert.deepEqual(selections.at(-1).args.ranges, [[1, 5]]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the advanced filter's value box shows what is typed; the freshness label spins without its dot", async () => {
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Catalogue", {
      catalog_sync: [{ ok: fixtures.catalog_sync }, { ok: fixtures.catalog_sync, hold: true }],
    });
    await page.getByRole("button", { name: "Filtres", exact: true }).click();
    const panel = page.getByRole("region", { name: "Filtre avancé" });
    await panel.getByLabel("Champ").selectOption("price");
    const value = panel.getByLabel("Valeur");
    await value.fill("20,5");
    const box = await value.evaluate((input) => ({
      width: input.getBoundingClientRect().width,
      fits: input.scrollWidth <= input.clientWidth,
      text: input.value,
    }));
    assert.ok(box.width >= 150, `value box ${box.width} px wide`);
    assert.ok(box.fits && box.text === "20,5", JSON.stringify(box));

    // While synchronising: the spinner and the text, no dot.
    const freshness = page.getByTestId("freshness");
    const dot = () => freshness.evaluate((label) => getComputedStyle(label, "::before").content);
    assert.notEqual(await dot(), "none", "the dot of the settled label");
    await page.getByRole("button", { name: "Synchroniser", exact: true }).click();
    await freshness.getByText("Synchronisation…").waitFor();
    assert.equal(await freshness.locator(".spinner").count(), 1);
    assert.equal(await dot(), "none");

    // The busy pill comes after 300 ms; the status bar's hint stays clear of it.
    const pill = page.locator(".busy-pill");
    await pill.waitFor();
    const hint = await rectOf(page.getByTestId("status-hint"));
    assert.ok(!overlaps(await rectOf(pill), hint), "the busy pill covers the status bar's hint");
    await bridge.release("catalog_sync");
    await pill.waitFor({ state: "detached" });
    assert.deepEqual(problems, []);
    await page.close();
  });

  for (const [width, height] of [
    [1440, 900],
    [1100, 700],
  ]) {
    test(`the profiles screen keeps the outcome and its buttons in view at ${width} × ${height}`, async () => {
      const { page, problems } = await openPage(
        browser,
        origin,
        mainRoadScript({ list_profiles: { ok: fixtures.list_profiles } }),
        { width, height },
      );
      await page.locator(".prof-name", { hasText: fixtures.save_profile.name }).click();
      await page.getByRole("button", { name: "Tester la connexion" }).click();
      await page.getByText("Connexion utilisable").waitFor();
      await page.getByRole("button", { name: "Enregistrer le profil" }).click();
      const saved = page.getByTestId("saved");
      await saved.waitFor();
      const open = page.getByRole("button", { name: "Ouvrir la boutique →" });
      await open.waitFor();
      assert.ok(await inView(saved), "the save result is out of view");
      assert.ok(await inView(open), "« Ouvrir la boutique → » is out of view");
      // The window itself never scrolls; the form scrolls on its own when it is longer than its room.
      assert.deepEqual(
        await page.evaluate(() => [document.scrollingElement.scrollTop, document.documentElement.scrollHeight]),
        [0, height],
      );
      const form = page.getByTestId("login-scroll");
      await form.evaluate((element) => element.scrollTo(0, element.scrollHeight));
      assert.ok(await inView(page.getByRole("button", { name: "Tester la connexion" })));
      const [cardsBottom, formBottom] = await form.evaluate((element) => [
        element.querySelector(".cards").getBoundingClientRect().bottom,
        element.getBoundingClientRect().bottom,
      ]);
      assert.ok(cardsBottom <= formBottom + 1, `the cards end at ${cardsBottom}, the form at ${formBottom}`);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});
