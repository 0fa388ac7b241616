// The main road in the real window against the demo shop (tavo-fakeshop on
// loopback): record a webservice profile, open the shop, let the first
// synchronisation fill the catalogue, select every row, raise the prices by
// 10 % and apply; then ask the shop whether its prices did change; undo the
// change from the journal and find the old prices back; create a subcategory
// on the categories screen, find it on the shop and undo it; from TS-ETE-01's
// card, change its price, then generate size XL in two colours and find the
// product's 8 combinations on the shop; read the diagnostic
// and test the stored profile from the configuration screen; open the orders
// on the shop's sales copy and move one to « Expédié »; write January 2025's
// sales journal as a FEC from the reports' accounting panel; switch the
// newsletter on for a customer and purge the expired promo codes; import a
// stock list that sets MUG-001 to 77 and find it on the shop.
//
// Environment: as window.test.mjs (VARDELLE_BIN, ARTIFACTS); the shop is the
// tavo-fakeshop beside the window unless FAKESHOP_BIN names another. Needs a
// session bus (the test script runs under dbus-run-session): the window keeps
// the key in the Secret Service, so an unlocked keyring is started on that
// bus unless one already answers there.

import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import { privateFolders, shopControl, startKeyring, startShop, stopChild } from "./processes.mjs";
import {
  Driver,
  Session,
  button,
  elementId,
  field,
  selectAllInGrid,
  testWebserviceProfile,
  textOf,
} from "./webdriver.mjs";

const artifacts = process.env.ARTIFACTS;

// Reads the shop as the module's webservice answers it (Basic auth, the key as user).
async function shopGet(shop, path) {
  const response = await fetch(`${shop.info.url}/api/${path}`, {
    headers: { authorization: `Basic ${Buffer.from(`${shop.info.webserviceKey}:`).toString("base64")}` },
    signal: AbortSignal.timeout(10_000),
  });
  assert.equal(response.status, 200, `${path}: ${response.status}`);
  return response.json();
}

async function shopPrices(shop) {
  const prices = new Map();
  let after = 0;
  for (let page = 0; page < 100; page++) {
    const answer = await shopGet(shop, `tavo_products?limit=100&after_id=${after}`);
    for (const item of answer.items) prices.set(item.id, { reference: item.reference, price: item.price });
    if (!answer.hasMore) return prices;
    after = answer.nextAfterId;
  }
  throw new Error("the shop's product pages do not end");
}

// A shop price ("19.900000") in millionths, exactly.
function micros(text) {
  const [whole, fraction = ""] = text.split(".");
  return BigInt(whole) * 1_000_000n + BigInt(fraction.padEnd(6, "0").slice(0, 6));
}

// +10 %, rounded to the cent, halves away from zero (prices here are positive).
function raisedTenPercent(priceMicros) {
  const tenths = priceMicros * 11n; // in ten-millionths
  const cents = (tenths + 50_000n) / 100_000n;
  return cents * 10_000n;
}

const normalise = (text) => text.replace(/\s/gu, " ");
// Whether an element (CSS selector) lies wholly inside the window, as seen without scrolling.
const inView = (
  css,
) => `const e = document.querySelector(${JSON.stringify(css)}); const r = e && e.getBoundingClientRect();
  return Boolean(r) && r.height > 0 && r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth`;
const openButtonInView = `const b = [...document.querySelectorAll("button")].find((e) => e.textContent === "Ouvrir la boutique →");
  const r = b && b.getBoundingClientRect();
  return Boolean(r) && r.top >= 0 && r.bottom <= innerHeight && r.right <= innerWidth`;
const gridPlace = `const c = document.querySelector(".grid-wrap canvas"); const r = c && c.getBoundingClientRect();
  return r && r.width > 0 && r.height > 0 && [r.left, r.top, r.width]`;
// An amount as the page writes it, from millionths.
const money = (priceMicros) =>
  normalise(
    new Intl.NumberFormat("fr-FR", { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(
      Number(priceMicros) / 1e6,
    ),
  );

describe("main road in the window against the demo shop", { timeout: 130_000 }, () => {
  test("records the shop, synchronises, raises prices by 10 % and the shop has them", async () => {
    const started = Date.now();
    const timings = {};
    const lap = (name) => (timings[name] = Date.now() - started);

    // Private folders: the window's profiles, cache and keyring are this test's alone.
    rmSync(join(artifacts, "main-road-failure.png"), { force: true });
    const { scratch, env } = privateFolders("vardelle-main-road-");

    let shop;
    let keyring;
    let driver;
    let session;
    try {
      shop = await startShop();
      const before = await shopPrices(shop);
      const meta = await shopGet(shop, "tavo_meta");
      const productCount = meta.counts.product;
      assert.equal(before.size, productCount);
      // A zero price stays zero: that product is unchanged and not sent.
      const raisable = [...before.values()].filter((p) => micros(p.price) > 0n).length;
      assert.ok(raisable > 0 && raisable < productCount, "the demo shop should hold a zero price");
      keyring = await startKeyring(env);
      lap("shop and keyring");

      driver = await Driver.start({ env });
      session = await Session.open(driver, process.env.VARDELLE_BIN);
      lap("window");

      // ---- the profiles screen: a webservice profile for the shop ----
      await testWebserviceProfile(session, shop.info);
      await session.click(button("Enregistrer le profil"));
      assert.equal(
        await session.waitFor(textOf("[data-testid=saved]"), 20_000),
        "Profil enregistré. Le secret est dans le trousseau.",
        await session.execute(textOf("[data-testid=form-error]")),
      );
      await session.waitFor(
        `return [...document.querySelectorAll(".prof-name")].some((e) => e.textContent === "Boutique démo")`,
      );
      // The outcome and the way on stay in view, at the usual size and at the smallest.
      assert.equal(await session.execute(inView("[data-testid=saved]")), true, "save result out of view at 1440 × 900");
      assert.equal(await session.execute(openButtonInView), true, "« Ouvrir la boutique → » out of view at 1440 × 900");
      await session.call("POST", "/window/rect", { width: 1100, height: 700 });
      await session.waitFor("return innerWidth === 1100 && innerHeight === 700");
      assert.equal(await session.execute(inView("[data-testid=saved]")), true, "save result out of view at 1100 × 700");
      assert.equal(await session.execute(openButtonInView), true, "« Ouvrir la boutique → » out of view at 1100 × 700");
      await session.call("POST", "/window/rect", { width: 1440, height: 900 });
      await session.waitFor("return innerWidth === 1440 && innerHeight === 900");
      lap("profile saved");

      // ---- opening: the first synchronisation, then the catalogue ----
      await session.click(button("Ouvrir la boutique →"));
      const rows = `${productCount} ligne${productCount >= 2 ? "s" : ""}`;
      await session.waitFor(
        `const s = document.querySelector("[data-testid=status] span"); return s && s.textContent === ${JSON.stringify(rows)}`,
        45_000,
      );
      assert.equal(await session.execute(textOf(".nav.on")), `Catalogue${productCount}`);
      assert.equal(await session.execute(textOf("[data-testid=error-banner]")), null);
      // The first synchronisation was a full one, and says how much it loaded.
      assert.match(
        normalise(await session.execute(textOf("[data-testid=full-sync-banner] span"))),
        new RegExp(`^Synchronisation complète : .+ · ${productCount} produits chargés\\.$`),
      );
      assert.match(await session.execute(textOf("[data-testid=freshness]")), /^Données du \d\d\/\d\d à \d\d:\d\d$/);
      lap("catalogue");

      // ---- layout of the workspace in the window ----
      // While synchronising (the shop slowed down), the label shows the spinner, without its dot.
      // The label is caught as it appears, not by polling: on a loaded machine
      // the slowed request may be another one, and the synchronisation end
      // between two polls.
      await shopControl(shop, "faults", { route: "/api", times: 1, delayMs: 2000 });
      await session.execute(`
        window.syncLabel = null;
        window.syncWatch = new MutationObserver(() => {
          const f = document.querySelector("[data-testid=freshness]");
          if (window.syncLabel === null && f && f.textContent === "Synchronisation…") {
            window.syncLabel = [getComputedStyle(f, "::before").content, f.querySelectorAll(".spinner").length];
          }
        });
        window.syncWatch.observe(document.body, { subtree: true, childList: true, characterData: true });`);
      await session.click(button("Synchroniser"));
      const syncing = await session.waitFor(`return window.syncLabel`);
      await session.execute(`window.syncWatch.disconnect()`);
      assert.deepEqual(syncing, ["none", 1]);
      await session.waitFor(
        `return /^Données du/.test(document.querySelector("[data-testid=freshness]")?.textContent ?? "")`,
        20_000,
      );

      // The advanced filter's value box shows what is typed.
      await session.click(button("Filtres"));
      await session.type(`//section[@aria-label='Filtre avancé']//input[@aria-label='Valeur']`, "20,5");
      const valueBox = await session.execute(
        `const i = document.querySelector("[aria-label='Filtre avancé'] input[aria-label=Valeur]");
         return [Math.round(i.getBoundingClientRect().width), i.scrollWidth <= i.clientWidth, i.value]`,
      );
      assert.ok(valueBox[0] >= 150 && valueBox[1] && valueBox[2] === "20,5", JSON.stringify(valueBox));
      await session.click(button("Tout effacer"));
      await session.click(`//button[@aria-label='Fermer le filtre avancé']`);
      await session.waitFor(
        `const s = document.querySelector("[data-testid=status] span"); return s && s.textContent === ${JSON.stringify(rows)}`,
        20_000,
      );

      // The selection bar does not move the rows: a shift-click on the row
      // numbers after a first selection takes the rows under the pointer.
      const place = await session.waitFor(gridPlace);
      const rowY = (row) => Math.round(place[1] + 34 + 17 + row * 34);
      const markerX = Math.round(place[0] + 15);
      await session.actions([
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", origin: "viewport", x: markerX, y: rowY(1) },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ]);
      await session.waitFor(`return document.querySelector("[data-testid=selbar]")`);
      assert.deepEqual(await session.execute(gridPlace), place, "the grid moved when the selection bar came");
      await session.actions([
        {
          type: "key",
          id: "keyboard",
          actions: [
            { type: "keyDown", value: "\uE008" },
            { type: "pause" },
            { type: "pause" },
            { type: "pause" },
            { type: "keyUp", value: "\uE008" },
          ],
        },
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pause" },
            { type: "pointerMove", origin: "viewport", x: markerX, y: rowY(4) },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
            { type: "pause" },
          ],
        },
      ]);
      await session.waitFor(
        `return document.querySelector("[data-testid=selbar] span")?.textContent.replace(/\\s/gu, " ") === "4 sélectionnés"`,
      );
      const buttonLines = await session.execute(
        `return new Set([...document.querySelectorAll("[data-testid=selbar] button")].map((b) => Math.round(b.getBoundingClientRect().top))).size`,
      );
      assert.equal(buttonLines, 2, "the selection bar's buttons wrap");
      lap("layout");

      // ---- every row selected with the keyboard, on the grid ----
      await selectAllInGrid(session);
      const selected = await session.waitFor(
        `const bar = document.querySelector("[data-testid=selbar]"); return bar && [...bar.children].slice(0, 2).map((e) => e.textContent)`,
      );
      assert.deepEqual(selected.map(normalise), [`${productCount} sélectionnés`, `sur ${productCount} filtrés`]);
      lap("selection");

      // ---- the price dialog: +10 %, to the cent, no margin floor ----
      await session.click(`//*[@data-testid='selbar']//button[normalize-space()='Prix…']`);
      await session.waitFor(`return document.querySelector("[role=dialog][data-stage=edit]")`);
      assert.equal(await session.execute(textOf("[role=dialog] .title")), "Modifier le prix");
      assert.equal(
        normalise(await session.execute(textOf("[data-testid=dlg-subtitle]"))),
        `${productCount} produits sélectionnés`,
      );
      await session.click(`//div[@role='dialog']//button[normalize-space()='± %']`);
      // Set as the page's own input event would: WebDriver's clear does not always reach
      // React's state, and typing after it could append to the default value.
      await session.execute(`
        const input = document.evaluate(${JSON.stringify(field("Valeur (négative = baisse)"))}, document, null,
          XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "10");
        input.dispatchEvent(new Event("input", { bubbles: true }));`);
      await session.waitFor(
        `return document.evaluate(${JSON.stringify(field("Valeur (négative = baisse)"))}, document, null,
          XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.value === "10"`,
      );
      await session.click(`//div[@role='dialog']//button[normalize-space()='Au centime']`);
      await session.click(`//label[normalize-space()='Plancher de marge']/input`);
      await session.waitFor(`return !document.querySelector("[aria-label='Taux de marque minimum']")`);

      // The apply button waits for a preview of the form as it stands.
      const applyLabel = `Appliquer à ${raisable} produit${raisable >= 2 ? "s" : ""}`;
      await session.waitFor(
        `const b = document.querySelector("[data-testid=apply]"); return b && !b.disabled && b.textContent === ${JSON.stringify(applyLabel)}`,
        30_000,
      );
      const kpis = await session.execute(
        `return [...document.querySelectorAll("[data-testid=kpis] > *")].map((k) => k.innerText.replace(/\\s+/g, " ").trim())`,
      );
      assert.ok(
        kpis.some((k) => k.includes("Lignes modifiées") && k.includes(String(raisable))),
        JSON.stringify(kpis),
      );
      // Before and after of every line: unchanged products (the zero price) have none.
      const previewLines = await session.execute(
        `return [...document.querySelectorAll("[data-testid=preview-lines] tbody tr")].map((tr) => [...tr.cells].map((c) => c.textContent))`,
      );
      const expectedLines = [...before.values()]
        .filter((p) => micros(p.price) > 0n)
        .map((p) => [p.reference, money(micros(p.price)), money(raisedTenPercent(micros(p.price)))]);
      assert.deepEqual(
        previewLines.map((cells) => [cells[0], normalise(cells[3]), normalise(cells[4])]).sort(),
        expectedLines.sort(),
      );
      lap("preview");

      await session.click(`//*[@data-testid='apply']`);
      await session.waitFor(`return document.querySelector("[role=dialog][data-stage=done]")`, 45_000);
      const head = await session.execute(textOf("[data-testid=result-head]"));
      assert.equal(head, "Opération terminéePrix +10 % HT · arrondi centime");
      const badges = await session.execute(
        `return [...document.querySelectorAll("[data-testid=result-badges] .badge")].map((b) => b.textContent)`,
      );
      assert.deepEqual(badges, [`${raisable} OK`]);
      assert.equal(await session.execute(`return document.querySelector("[data-testid=problems]") === null`), true);
      await session.waitFor(
        `return [...document.querySelectorAll("[role=dialog] button")].some((b) => b.textContent === "Annuler l'opération")`,
      );
      lap("applied");

      await session.executeAsync("const done = arguments[0]; document.fonts.ready.then(() => setTimeout(done, 200));");
      const png = Buffer.from(await session.screenshot(), "base64");
      assert.equal(png.subarray(1, 4).toString(), "PNG");
      mkdirSync(artifacts, { recursive: true });
      writeFileSync(join(artifacts, "main-road-window.png"), png);

      // ---- the shop has the new prices, and only those ----
      const afterPrices = await shopPrices(shop);
      for (const [id, old] of before) {
        const now = afterPrices.get(id);
        const oldMicros = micros(old.price);
        const expected = oldMicros > 0n ? raisedTenPercent(oldMicros) : oldMicros;
        assert.equal(micros(now.price), expected, `product ${id} (${old.reference}): ${old.price} → ${now.price}`);
      }
      const writes = (await shopControl(shop, "log")).filter((entry) => entry.method !== "GET");
      assert.ok(
        writes.length > 0 && writes.every((entry) => /tavo_bulk/.test(entry.path + (entry.query ?? ""))),
        JSON.stringify(writes.map((w) => w.path)),
      );

      // Closed, the dialog gives the catalogue back.
      await session.click(`//div[@role='dialog']//button[normalize-space()='Fermer']`);
      await session.waitFor(`return !document.querySelector("[role=dialog]")`);
      assert.equal(await session.execute(textOf("[data-testid=status] span")), rows);
      lap("checked on the shop");

      // ---- the journal: the price change, undone from there ----
      await session.click(`//a[contains(concat(' ', @class, ' '), ' nav ') and normalize-space()='Journal']`);
      const action = await session.waitFor(
        `const row = document.querySelector(".jaction");
         return row && [row.querySelector("b").textContent, [...row.querySelectorAll(".badge")].map((b) => b.textContent)]`,
      );
      assert.deepEqual(action, ["Prix +10 % HT · arrondi centime", [`${raisable} OK`]]);
      await session.click(`(//tr[contains(@class, 'jaction')])[1]//button[normalize-space()="Annuler l'action"]`);
      assert.equal(
        await session.waitFor(textOf("[data-testid=journal-message]"), 45_000),
        `Annulation : ${raisable} OK.`,
        await session.execute(textOf("[data-testid=journal-error]")),
      );
      // The list reloads: the undo on top, the price change marked undone.
      await session.waitFor(`return document.querySelectorAll(".jaction").length === 2`);
      assert.match(await session.execute(textOf(".jaction:nth-child(2) .badge")), /^Annulée \(#\d+\)$/);
      const undonePrices = await shopPrices(shop);
      for (const [id, old] of before) {
        assert.equal(
          micros(undonePrices.get(id).price),
          micros(old.price),
          `product ${id} (${old.reference}) after the undo`,
        );
      }
      lap("undone from the journal");

      // ---- the categories screen: a subcategory created, on the shop, then undone ----
      const shopCategories = async () => (await shopGet(shop, "tavo_categories")).items;
      const parent = (await shopCategories()).find((c) => c.name === "Vêtements");
      assert.ok(parent, "the demo shop should hold « Vêtements »");
      await session.click(`//a[contains(concat(' ', @class, ' '), ' nav ') and normalize-space()='Catégories']`);
      await session.click(`//div[@role='treeitem' and .//span[normalize-space()='Vêtements']]`);
      await session.waitFor(
        `return document.querySelector("[data-testid=category-card] h2")?.textContent === "Vêtements"`,
      );
      await session.type(`//*[@data-testid='category-card']//input[@placeholder='Nom']`, "Soldes d'hiver");
      await session.click(`//*[@data-testid='category-card']//button[normalize-space()='Créer']`);
      const created = await session.waitFor(textOf("[data-testid=categories-undo]"), 30_000);
      assert.equal(
        normalise(created),
        "Nouvelle catégorie « Soldes d'hiver » dans « Vêtements » Annuler",
        await session.execute(textOf("[data-testid=categories-error]")),
      );
      // The new category is chosen on the screen, and the shop has it under its parent.
      await session.waitFor(
        `return document.querySelector("[data-testid=category-card] h2")?.textContent === "Soldes d'hiver"`,
      );
      const made = (await shopCategories()).filter((c) => c.name === "Soldes d'hiver");
      assert.deepEqual(
        made.map((c) => c.parentId),
        [parent.id],
      );
      await session.click(`//*[@data-testid='categories-undo']//button[normalize-space()='Annuler']`);
      assert.equal(
        await session.waitFor(textOf("[data-testid=categories-message]"), 30_000),
        "Annulé : Nouvelle catégorie « Soldes d'hiver » dans « Vêtements »",
      );
      assert.deepEqual(
        (await shopCategories()).filter((c) => c.name === "Soldes d'hiver"),
        [],
      );
      lap("category created and undone");

      // ---- the product card: TS-ETE-01's price changed from its card, on the shop ----
      await session.click(
        `//a[contains(concat(' ', @class, ' '), ' nav ') and starts-with(normalize-space(), 'Catalogue')]`,
      );
      await session.type(`//input[contains(concat(' ', @class, ' '), ' search ')]`, "TS-ETE-01");
      await session.waitFor(
        `const s = document.querySelector("[data-testid=status] span"); return s && s.textContent === "1 ligne"`,
        20_000,
      );
      const first = await session.waitFor(gridPlace);
      const [cardX, cardY] = [Math.round(first[0] + Math.min(300, first[2] / 2)), Math.round(first[1] + 34 + 17)];
      const press = [
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
      ];
      await session.actions([
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [{ type: "pointerMove", origin: "viewport", x: cardX, y: cardY }, ...press, ...press],
        },
      ]);
      const cardOpen = `return document.querySelector("[data-testid=card-subtitle]")?.textContent.startsWith("#1 · TS-ETE-01")`;
      // A busy machine can deliver the double click as two single clicks: the
      // cell is current then, and Enter opens its product as well.
      const openedByClick = await session.waitFor(cardOpen, 8_000).catch(() => false);
      if (!openedByClick && !(await session.execute(`return Boolean(document.querySelector("[role=dialog]"))`))) {
        await session.actions([
          {
            type: "key",
            id: "keyboard",
            actions: [
              { type: "keyDown", value: "\uE007" },
              { type: "keyUp", value: "\uE007" },
            ],
          },
        ]);
      }
      await session.waitFor(cardOpen, 20_000);
      const oldPrice = (await shopPrices(shop)).get(1).price;
      await session.type(field("Prix HT"), "23,45");
      await session.click(button("Enregistrer (1)"));
      assert.equal(
        await session.waitFor(textOf("[data-testid=card-message] span"), 30_000),
        "Enregistré.",
        await session.execute(textOf(".product-card [role=alert]")),
      );
      assert.equal((await shopPrices(shop)).get(1).price, "23.450000", `from ${oldPrice}`);
      lap("price changed from the product card");

      // ---- the card's combinations: size XL in two colours generated, created, and on the shop ----
      const shopCombinations = async () => (await shopGet(shop, "tavo_combinations?products=1")).combinations;
      const seeded = await shopCombinations();
      assert.equal(seeded.length, 6);
      const card = `//div[@role='dialog' and @aria-label='Fiche produit']`;
      const tabRows = (n) =>
        `return document.querySelectorAll("[data-testid=combinations-tab] tbody tr").length === ${n}`;
      await session.click(`${card}//button[@role='tab' and normalize-space()='Déclinaisons']`);
      await session.waitFor(tabRows(seeded.length), 30_000);
      await session.click(`${card}//button[normalize-space()='Générer des déclinaisons…']`);
      const generation = `//div[@role='dialog' and .//div[@class='title' and starts-with(normalize-space(), 'Déclinaisons · ')]]`;
      const chip = (group, value) =>
        `${generation}//div[@role='group' and @aria-label='${group}']//button[normalize-space()='${value}']`;
      for (const [group, value] of [
        ["Taille", "XL"],
        ["Couleur", "Rouge"],
        ["Couleur", "Bleu"],
      ]) {
        await session.click(chip(group, value), 30_000);
        await session.waitForElement(`${chip(group, value)}[@aria-pressed='true']`);
      }
      // The drafts come from the shop's answer to the last choice: the create
      // button is offered once they are there.
      const drafted = await session.waitFor(
        `const d = document.querySelector("[role=dialog][data-stage=edit]");
         const b = d && d.querySelector("[data-testid=apply]");
         const refs = d ? [...d.querySelectorAll("tbody input[aria-label='Référence']")].map((i) => i.value) : [];
         return Boolean(b) && !b.disabled && b.textContent === "Créer 2 déclinaisons" && refs.length === 2 && refs`,
        30_000,
      );
      assert.deepEqual(drafted, ["TS-ETE-01-XL-ROUGE", "TS-ETE-01-XL-BLEU"]);
      await session.click(`${generation}//button[normalize-space()='Créer 2 déclinaisons' and not(@disabled)]`);
      await session.waitFor(`return document.querySelector("[role=dialog][data-stage=done]")`, 45_000);
      assert.deepEqual(
        await session.execute(
          `return [...document.querySelectorAll("[data-testid=result-badges] .badge")].map((b) => b.textContent)`,
        ),
        ["1 OK"],
        await session.execute(textOf("[role=dialog][data-stage=done]")),
      );
      const combinations = await shopCombinations();
      assert.equal(combinations.length, 8);
      assert.deepEqual(
        combinations
          .filter((c) => !seeded.some((old) => old.id === c.id))
          .map((c) => [c.attributeIds, c.reference, c.default]),
        [
          [[4, 10], "TS-ETE-01-XL-ROUGE", false],
          [[4, 11], "TS-ETE-01-XL-BLEU", false],
        ],
      );
      // Closed, the dialog leaves the card's tab reading the shop again.
      await session.click(`${generation}//button[normalize-space()='Fermer']`);
      await session.waitFor(tabRows(combinations.length), 30_000);
      await session.click(`//div[@aria-label='Fiche produit']//button[@aria-label='Fermer']`);
      await session.waitFor(`return !document.querySelector("[role=dialog]")`);
      lap("combinations generated from the product card");

      // ---- the configuration: the diagnostic, and a test of the stored profile ----
      await session.click(`//a[contains(concat(' ', @class, ' '), ' nav ') and normalize-space()='Configuration']`);
      await session.click(`//nav[contains(@class, 'settings-nav')]//button[normalize-space()='Diagnostic']`);
      const diagnostic = await session.waitFor(
        `const cells = [...document.querySelectorAll("[data-testid=settings-diag] .kv > *")].map((e) => e.textContent);
         return cells.length > 0 && cells`,
      );
      assert.equal(diagnostic[diagnostic.indexOf("Module") + 1], "tavoro 0.21.0 · api 1");
      await session.click(`//nav[contains(@class, 'settings-nav')]//button[normalize-space()='Boutiques & API']`);
      await session.click(`//*[@data-testid='settings-test']//button[normalize-space()='Tester']`);
      const steps = await session.waitFor(
        `const card = document.querySelector("[data-testid=settings-test]");
         return card.querySelector("button").textContent === "Relancer" && card.querySelectorAll(".step").length`,
        30_000,
      );
      assert.equal(steps, 5, await session.execute(textOf("[data-testid=settings-test]")));
      lap("configuration");

      // ---- the orders: the sales copy, then order 4 to « Expédié » without e-mail ----
      await session.click(`//a[contains(concat(' ', @class, ' '), ' nav ') and normalize-space()='Commandes']`);
      const copied = await session.waitFor(
        `const t = document.querySelector("[data-testid=copy-time]")?.textContent; return t && t.startsWith("Données de") && t`,
        30_000,
      );
      assert.match(copied, /^Données de \d\d:\d\d$/);
      const [shopOrder] = (await shopGet(shop, "tavo_orders?ids=4")).items;
      assert.notEqual(shopOrder.stateId, 4);
      await session.click(`//input[@aria-label='Sélectionner ${shopOrder.reference}']`);
      await session.click(`//*[@data-testid='selection-bar']//button[normalize-space()='Statut…']`);
      await session.waitFor(`return document.querySelector("[role=dialog][data-stage=edit]")`);
      await session.click(`//label[normalize-space()="Envoyer l'e-mail client"]/input`);
      await session.waitFor(
        `const b = document.querySelector("[data-testid=apply]"); return b && !b.disabled && b.textContent === "Passer 1 commande en Expédié"`,
        30_000,
      );
      await session.click(`//*[@data-testid='apply']`);
      await session.waitFor(`return document.querySelector("[role=dialog][data-stage=done]")`, 45_000);
      assert.deepEqual(
        await session.execute(
          `return [...document.querySelectorAll("[data-testid=result-badges] .badge")].map((b) => b.textContent)`,
        ),
        ["1 OK"],
      );
      assert.equal((await shopGet(shop, "tavo_orders?ids=4")).items[0].stateId, 4);
      await session.click(`//div[@role='dialog']//button[normalize-space()='Fermer']`);
      await session.waitFor(
        `return document.querySelector('tr[data-order="4"]')?.textContent.includes("Expédié")`,
        30_000,
      );
      lap("order shipped");

      // ---- the accounting export: January 2025's sales journal as a FEC ----
      await session.click(`//a[contains(concat(' ', @class, ' '), ' nav ') and normalize-space()='Rapports']`);
      await session.click(`//button[@role='tab' and normalize-space()='Comptabilité']`);
      await session.waitForElement(`//input[@aria-label='au']`);
      await session.execute(`
        const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        for (const [label, value] of [["Du", "01/01/2025"], ["au", "31/01/2025"]]) {
          const input = document.querySelector('input[aria-label="' + label + '"]');
          set.call(input, value);
          input.dispatchEvent(new Event("input", { bubbles: true }));
        }`);
      await session.waitFor(
        `return document.querySelector("[data-testid=balance]")?.textContent === "Équilibré" &&
          document.querySelector("[data-testid=anomalies]")?.textContent.includes("absents de la période : 103")`,
        30_000,
      );
      await session.click(`//button[normalize-space()='Journal des ventes']`);
      const written = await session.waitFor(
        `return document.querySelector("[data-testid=written]")?.textContent`,
        30_000,
      );
      const fec = join(env.HOME, "Downloads", "Vardelle", "Comptabilité", "FEC20250131-ventes.txt");
      assert.equal(written, `Fichier écrit : ${fec}`);
      assert.ok(readFileSync(fec, "utf8").startsWith("JournalCode\tJournalLib\t"));
      lap("accounting export");

      // ---- the customers: the newsletter switched on for Jean Dupont ----
      const jean = await shopGet(shop, "tavo_customer?id=1");
      assert.equal(`${jean.firstname} ${jean.lastname}`, "Jean Dupont");
      assert.equal(jean.newsletter, false);
      await session.click(`//a[contains(concat(' ', @class, ' '), ' nav ') and normalize-space()='Clients']`);
      await session.waitFor(`return document.querySelector('tr[data-customer="1"]')`, 30_000);
      await session.click(`//input[@aria-label='Sélectionner ${jean.email}']`);
      await session.click(`//*[@data-testid='selection-bar']//button[normalize-space()='Newsletter : activer']`);
      await session.waitFor(
        `const b = document.querySelector("[data-testid=apply]"); return b && !b.disabled && b.textContent === "Newsletter activée : 1 client"`,
        30_000,
      );
      await session.click(`//*[@data-testid='apply']`);
      await session.waitFor(`return document.querySelector("[role=dialog][data-stage=done]")`, 45_000);
      assert.deepEqual(
        await session.execute(
          `return [...document.querySelectorAll("[data-testid=result-badges] .badge")].map((b) => b.textContent)`,
        ),
        ["1 OK"],
      );
      assert.equal((await shopGet(shop, "tavo_customer?id=1")).newsletter, true);
      await session.click(`//div[@role='dialog']//button[normalize-space()='Fermer']`);
      await session.waitFor(
        `return document.querySelector('tr[data-customer="1"]')?.textContent.includes("Abonné")`,
        30_000,
      );
      lap("newsletter on");

      // ---- the promo codes: the expired, unused ones purged ----
      const codesBefore = (await shopGet(shop, "tavo_cart_rules")).items.map((rule) => rule.code);
      assert.ok(codesBefore.includes("NOEL2024"), JSON.stringify(codesBefore));
      await session.click(`//a[contains(concat(' ', @class, ' '), ' nav ') and normalize-space()='Prix & promos']`);
      await session.click(`//button[@role='tab' and normalize-space()='Codes promo']`);
      await session.waitFor(`return document.querySelector("tr[data-rule]")`, 30_000);
      await session.click(`//button[starts-with(normalize-space(), 'Supprimer les périmés non utilisés (')]`);
      await session.waitFor(
        `const b = document.querySelector("[data-testid=apply]"); return b && !b.disabled && b.textContent === "Supprimer 1 code"`,
        30_000,
      );
      await session.click(`//*[@data-testid='apply']`);
      await session.waitFor(
        `return document.querySelector("[data-testid=purge-result]")?.textContent === "1 code supprimé"`,
        45_000,
      );
      const codesAfter = (await shopGet(shop, "tavo_cart_rules")).items.map((rule) => rule.code);
      assert.deepEqual(
        codesAfter,
        codesBefore.filter((code) => code !== "NOEL2024"),
      );
      await session.click(`//div[@role='dialog']//button[normalize-space()='Fermer']`);
      lap("expired codes purged");

      // ---- the import screen: a stock list read, previewed and applied ----
      const stockFile = join(scratch, "stock.csv");
      writeFileSync(stockFile, "Référence;Stock\nMUG-001;77\n");
      await session.click(`//a[contains(concat(' ', @class, ' '), ' nav ') and normalize-space()='Import / export']`);
      // The chooser's input is hidden behind its button: show it so WebDriver can hand it the file.
      await session.execute(`document.querySelector("[data-testid=import-file]").hidden = false`);
      const chooser = await session.waitForElement(`//input[@data-testid='import-file']`, 30_000);
      await session.call("POST", `/element/${elementId(chooser)}/value`, { text: stockFile });
      await session.click(`//button[normalize-space()="Aperçu de l'import" and not(@disabled)]`, 30_000);
      await session.waitFor(
        `const b = document.querySelector("[data-testid=apply]"); return b && !b.disabled && b.textContent === "Appliquer 1 mise à jour"`,
        30_000,
      );
      await session.click(`//*[@data-testid='apply']`);
      await session.waitFor(`return document.querySelector("[role=dialog][data-stage=done]")`, 45_000);
      const stocked = await shopGet(shop, "tavo_products?ids=2");
      assert.equal(stocked.items[0].quantity, 77);
      lap("stock imported");
      console.log(`main road timings (ms since start): ${JSON.stringify(timings)}`);
    } catch (error) {
      // The picture of the window and what the window and the shop said are
      // the first things to read on a failure.
      await session
        ?.screenshot()
        .then((png) => {
          mkdirSync(artifacts, { recursive: true });
          writeFileSync(join(artifacts, "main-road-failure.png"), Buffer.from(png, "base64"));
        })
        .catch(() => {});
      console.log(
        `window output:\n${driver?.output.slice(-6000) ?? ""}\nshop output:\n${shop?.errors().slice(-3000) ?? ""}`,
      );
      throw error;
    } finally {
      await session?.close();
      await driver?.stop();
      await stopChild(shop?.child);
      await stopChild(keyring);
      rmSync(scratch, { recursive: true, force: true });
    }
    // The window's and the shop's output (sanitizer reports included).
    assert.doesNotMatch(driver?.output ?? "", /ERROR: AddressSanitizer|runtime error:|CRITICAL \*\*/);
    assert.doesNotMatch(shop?.errors() ?? "", /ERROR: AddressSanitizer|runtime error:/);
  });
});
