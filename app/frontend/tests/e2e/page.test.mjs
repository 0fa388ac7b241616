// The built page in Debian's Chromium, served on loopback with the policy
// the window sends, and a stand-in for the window's message channel under
// the window's own IPC script.
//
// Environment: PAGE_DIST (the build output), PAGE_MANIFEST (the embedded
// table's manifest: the policy), IPC_INIT (the window's IPC script),
// ARTIFACTS (where the screenshot goes).

import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { launchBrowser, startServer } from "./mock-bridge.mjs";

const ipcInit = readFileSync(process.env.IPC_INIT, "utf8");
const artifacts = process.env.ARTIFACTS;

// Runs in the page before anything else: answers the IPC script's messages
// from `window.__answers` (command name → {ok} or {err}).
function mockChannel() {
  window.__answers = window.__answers ?? {};
  window.webkit = {
    messageHandlers: {
      tavo: {
        postMessage(message) {
          const cut = message.indexOf("\n");
          const name = message.slice(0, cut);
          const answer = window.__answers[name] ?? { err: `Command ${name} not found` };
          const reply = "ok" in answer ? { ok: true, value: answer.ok } : { ok: false, error: answer.err };
          return new Promise((resolve) => setTimeout(() => resolve(JSON.stringify(reply)), 5));
        },
      },
    },
  };
}

describe("page in Chromium", { timeout: 60_000 }, () => {
  let server;
  let browser;
  let origin;

  before(async () => {
    ({ server, origin } = await startServer());
    // A new empty profile for each run.
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    server?.close();
  });

  async function openPage(answers, viewport = { width: 1440, height: 900 }) {
    const page = await browser.context.newPage();
    await page.setViewportSize(viewport);
    page.setDefaultTimeout(10_000);
    const problems = [];
    const requests = [];
    page.on("console", (message) => {
      if (message.type() === "error" || /Content Security Policy/.test(message.text())) problems.push(message.text());
    });
    page.on("pageerror", (error) => problems.push(String(error)));
    page.on("request", (request) => requests.push(request.url()));
    await page.addInitScript((a) => (window.__answers = a), answers);
    await page.addInitScript(mockChannel);
    await page.addInitScript(ipcInit);
    await page.goto(`${origin}/`);
    await page.evaluate(() => document.fonts.ready);
    return { page, problems, requests };
  }

  test("lists the profiles under the policy, with bundled fonts only", async () => {
    const { page, problems, requests } = await openPage({
      list_profiles: {
        ok: [
          { id: "p1", kind: "webservice", name: "Boutique Lumière", url: "https://lumiere.example" },
          { id: "p2", kind: "admin_api", name: "Atelier <b>Nord</b>", url: "https://nord.example" },
        ],
      },
    });
    await page.locator("[data-testid=profiles] .prof").nth(1).waitFor();
    assert.deepEqual(await page.locator(".prof-name").allTextContents(), ["Boutique Lumière", "Atelier <b>Nord</b>"]);
    assert.deepEqual(problems, []);
    assert.ok(
      requests.every((url) => url.startsWith(origin)),
      requests.join("\n"),
    );
    const look = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      font: getComputedStyle(document.body).fontFamily,
      size: getComputedStyle(document.body).fontSize,
      accent: getComputedStyle(document.documentElement).getPropertyValue("--accent").trim(),
      overflow: getComputedStyle(document.body).overflow,
      plex: document.fonts.check('13px "IBM Plex Sans"') && document.fonts.check('13px "IBM Plex Mono"'),
      portal: document.getElementById("portal").getAttribute("style"),
    }));
    assert.deepEqual(look, {
      lang: "fr",
      title: "Vardelle",
      font: '"IBM Plex Sans", system-ui, sans-serif',
      size: "13px",
      accent: "#0e6b63",
      overflow: "hidden",
      plex: true,
      portal: "position: fixed; left: 0; top: 0; z-index: 9999",
    });
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: join(artifacts, "page-chromium.png"), timeout: 10_000 });
    await page.close();
  });

  test("the first screen is drawn from the document and its first script alone", async () => {
    // Notes what had been fetched once the first frame holding the first
    // screen was drawn (at the next frame): whatever it is could have held
    // that frame back.
    function watchFirstFrame() {
      const watch = () =>
        requestAnimationFrame(() => {
          if (!document.querySelector(".login-side")) return watch();
          requestAnimationFrame(() => {
            window.__firstFrame = {
              at: performance.now(),
              fetched: performance.getEntriesByType("resource").map((entry) => new URL(entry.name).pathname),
            };
          });
        });
      watch();
    }
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.addInitScript((a) => (window.__answers = a), { list_profiles: { ok: [] } });
    await page.addInitScript(mockChannel);
    await page.addInitScript(ipcInit);
    await page.addInitScript(watchFirstFrame);
    await page.goto(`${origin}/`);
    const later = ["/assets/Workspace-"];
    const seen = await page.waitForFunction(
      (prefixes) => {
        const fetched = performance.getEntriesByType("resource").map((entry) => ({
          path: new URL(entry.name).pathname,
          start: entry.startTime,
        }));
        const done = prefixes.every((prefix) => fetched.some((entry) => entry.path.startsWith(prefix)));
        return window.__firstFrame && done ? { first: window.__firstFrame, fetched } : null;
      },
      later,
      { timeout: 10_000 },
    );
    const { first, fetched } = await seen.jsonValue();
    // One script, the first chunk, and the bundled fonts; the first screen's
    // style sheet is in the document itself.
    const assets = first.fetched.filter((path) => path.startsWith("/assets/"));
    const scripts = assets.filter((path) => path.endsWith(".js"));
    assert.equal(scripts.length, 1, assets.join("\n"));
    assert.match(scripts[0], /^\/assets\/index-[\w-]+\.js$/);
    assert.deepEqual(
      assets.filter((path) => !path.endsWith(".js") && !/^\/assets\/ibm-plex-[\w-]+\.woff2$/.test(path)),
      [],
    );
    assert.equal(await page.locator('link[rel="stylesheet"][href*="/index-"]').count(), 0);
    assert.ok(await page.evaluate(() => document.head.querySelector("style")?.textContent.includes(".login-side")));
    // The workspace's code is fetched after it.
    for (const prefix of later) {
      const entry = fetched.find((candidate) => candidate.path.startsWith(prefix));
      assert.ok(entry.start > first.at, `${prefix} at ${entry.start} ms, first frame at ${first.at} ms`);
    }
    await page.close();
  });

  test("the policy refuses inline scripts", async () => {
    const { page, problems } = await openPage({ list_profiles: { ok: [] } });
    const ran = await page.evaluate(async () => {
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true";
      document.head.append(script);
      await new Promise((resolve) => setTimeout(resolve, 50));
      return window.__inlineRan === true;
    });
    assert.equal(ran, false);
    assert.ok(
      problems.some((p) => /Content Security Policy/.test(p)),
      problems.join("\n"),
    );
    await page.close();
  });

  test("shows an error value as its French text, and a plain text as it is", async () => {
    for (const [err, text] of [
      [{ kind: "Server", detail: "profiles.json illisible" }, "Erreur de la boutique : profiles.json illisible"],
      ["Command list_profiles not found", "Command list_profiles not found"],
    ]) {
      const { page } = await openPage({ list_profiles: { err } });
      assert.equal(await page.locator("[data-testid=profiles-error]").textContent(), text);
      await page.close();
    }
  });

  test("dialogs follow the window size", async () => {
    for (const [viewport, size] of [
      [{ width: 1100, height: 700 }, [1020, 640]],
      [{ width: 1440, height: 900 }, [1160, 820]],
    ]) {
      const { page } = await openPage({ list_profiles: { ok: [] } }, viewport);
      const measured = await page.evaluate(() => {
        const veil = document.createElement("div");
        veil.className = "veil";
        veil.innerHTML = '<div class="dlg"></div>';
        const kpis = document.createElement("div");
        kpis.className = "kpis five";
        document.body.append(veil, kpis);
        const box = veil.querySelector(".dlg").getBoundingClientRect();
        const columns = getComputedStyle(kpis).gridTemplateColumns.split(" ").length;
        return [Math.round(box.width), Math.round(box.height), columns];
      });
      assert.deepEqual(measured, [...size, 4]);
      await page.close();
    }
  });
});
