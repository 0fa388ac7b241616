// French on any desktop, in Chromium: days are written dd/mm/yyyy even when
// the browser runs in English (whose own date fields write mm/dd/yyyy), and
// every character the page's sources use has a glyph on a bare Debian
// desktop (the bundled faces, then the system's DejaVu), none an empty box.

import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { openPage, sentCall } from "./mock-bridge.mjs";
import { servePage } from "./suites.mjs";
import { fixtures, openWorkspace } from "./workspace-script.mjs";

const sources = join(dirname(fileURLToPath(import.meta.url)), "../../src");

// Every character outside ASCII that the page's sources write, as such or as
// a "\u" escape.
function pageCharacters() {
  const found = new Set();
  for (const entry of readdirSync(sources, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile() || !/\.(tsx?|css)$/u.test(entry.name)) continue;
    const text = readFileSync(join(entry.parentPath, entry.name), "utf8");
    for (const character of text) if (character.codePointAt(0) > 0x7e) found.add(character);
    for (const [, hex] of text.matchAll(/\\u\{?([0-9a-fA-F]{4,6})\}?/gu)) {
      const code = parseInt(hex, 16);
      if (code > 0x7e) found.add(String.fromCodePoint(code));
    }
  }
  return [...found].sort();
}

describe("French on an English desktop in Chromium", { timeout: 90_000 }, () => {
  let origin;
  let browser;
  servePage((started) => ({ origin, browser } = started), { locale: "en-US" });

  test("day fields read and take dd/mm/yyyy", async () => {
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Rapports", {
      report_sales: { ok: fixtures.report_sales },
      accounting_settings: { ok: fixtures.accounting_settings },
      accounting_preview: { ok: fixtures.accounting_preview },
    });
    await page.getByRole("tab", { name: "Comptabilité" }).click();
    const from = page.getByLabel("Du", { exact: true });
    const to = page.getByLabel("au", { exact: true });
    // The first preview covers the initial period, shown the French way.
    const first = await sentCall(bridge, "accounting_preview", () => true);
    const french = (day) => day.split("-").reverse().join("/");
    assert.deepEqual([await from.inputValue(), await to.inputValue()], [french(first.from), french(first.to)]);

    await from.fill("01/01/2025");
    await to.fill("31/01/2025");
    await sentCall(bridge, "accounting_preview", (args) => args.from === "2025-01-01" && args.to === "2025-01-31");
    // A day that does not exist is marked and changes nothing.
    await to.fill("31/02/2025");
    assert.equal(await to.getAttribute("aria-invalid"), "true");
    await page.waitForTimeout(300);
    assert.equal((await bridge.commands()).filter((c) => c.args?.to === "2025-02-31").length, 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("every character of the page has a glyph", async () => {
    const { page, problems } = await openPage(browser, origin, { list_profiles: { ok: [] } });
    const characters = pageCharacters();
    assert.ok(characters.includes("é") && characters.includes("€"), characters.join(""));
    // A character without a glyph is drawn as the missing-glyph box, the same
    // for every such character (U+0378 is assigned to none).
    const boxes = await page.evaluate((list) => {
      const canvas = document.createElement("canvas");
      canvas.width = 40;
      canvas.height = 40;
      const context = canvas.getContext("2d", { willReadFrequently: true });
      const draw = (character) => {
        context.clearRect(0, 0, 40, 40);
        context.font = `24px ${getComputedStyle(document.body).fontFamily}`;
        context.fillText(character, 4, 30);
        return context.getImageData(0, 0, 40, 40).data.join(",");
      };
      const missing = draw("\u0378");
      return list.filter((character) => draw(character) === missing);
    }, characters);
    assert.deepEqual(
      boxes.map((character) => `U+${character.codePointAt(0).toString(16).toUpperCase()} ${character}`),
      [],
    );
    assert.deepEqual(problems, []);
    await page.close();
  });
});
