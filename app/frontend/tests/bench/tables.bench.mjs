// The page's own cost at a large merchant's scale, in Debian's Chromium on a
// stand-in bridge: the time from a 2,000-line price preview's answer to its
// table on screen (and the longest frame gap meanwhile), and the cost of a
// key typed in the customers search over 200,000 customers (the Event Timing
// duration: from the key to the frame that shows its result).
//
// Given a git revision, the page built from that revision is measured in the
// same run, in turns with the working tree's, for a before-and-after figure.
//   node app/frontend/tests/bench/tables.bench.mjs [REVISION] [RUNS]
// Environment: PAGE_MANIFEST (the window's policy), IPC_INIT (the window's IPC
// script); both default to the build-asan tree.

import { execSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { buildTestPage } from "../e2e/harness-build.mjs";
import { launchBrowser, loadFixtures, openPage, startServer } from "../e2e/mock-bridge.mjs";
import { openWorkspace } from "../e2e/workspace-script.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const frontend = join(here, "../..");
const repository = join(frontend, "../..");
process.env.IPC_INIT ??= join(repository, "app/shell/bridge/ipc-init.js");
process.env.PAGE_MANIFEST ??= join(repository, "build-asan/app/shell/page/assets-manifest.json");

const [revision, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 5);
const CUSTOMERS = 200_000;
const PREVIEW_LINES = 2000;
// The floor of a preview: the same dialog, answer and frames with three lines.
const FLOOR_LINES = 3;
const KEYS = "dupont";

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fixtures = loadFixtures();

/** The page and the dialogs' test page, built from `source` (a copy of app/frontend) into `scratch`. */
async function buildPages(source, scratch) {
  const page = join(scratch, "page");
  const dialogs = join(scratch, "dialogs");
  return {
    page: { dist: page, manifest: await buildTestPage({ root: source, outDir: page }) },
    dialogs: {
      dist: dialogs,
      manifest: await buildTestPage({ root: join(source, "tests/e2e/apply-entry"), outDir: dialogs }),
    },
  };
}

/** app/frontend as it is at `rev`, beside the working tree's packages. */
function checkout(rev, scratch) {
  mkdirSync(scratch, { recursive: true });
  execSync(`git -C "${repository}" archive "${rev}" app/frontend | tar -x -C "${scratch}"`);
  const source = join(scratch, "app/frontend");
  symlinkSync(join(frontend, "node_modules"), join(source, "node_modules"));
  return source;
}

const previewLine = (i) => ({
  id: 1000 + i,
  reference: `REF-${i}`,
  name: `Produit ${i}`,
  wholesalePrice: "8.000000",
  before: "10.000000",
  after: "11.000000",
  afterTtc: "13.200000",
  margin: "27.3",
  alerts: i % 50 === 0 ? ["big_change"] : [],
});

async function pricePreview(browser, origin, count) {
  const lines = Array.from({ length: count }, (_, i) => previewLine(i));
  const preview = { planId: 1, label: "Prix : +10 %", selected: count, changed: count, unchanged: 0 };
  Object.assign(preview, { blocked: 0, belowCost: 0, bigChange: 40, raisedToFloor: 0, avgChange: "10.0", lines });
  const { page, bridge } = await openPage(browser, origin, { price_preview: { ok: preview, hold: true } });
  await page.click("[data-open=price]");
  await bridge.waitForCommand("price_preview");
  await page.evaluate(() => {
    window.__gap = 0;
    let last = performance.now();
    const frame = (now) => {
      window.__gap = Math.max(window.__gap, now - last);
      last = now;
      if (!window.__stop) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    window.__started = performance.now();
  });
  await bridge.release("price_preview");
  await page.waitForSelector("[data-testid=preview-lines] tbody tr");
  const figures = await page.evaluate(
    () =>
      new Promise((resolve) =>
        requestAnimationFrame(() => {
          const ms = performance.now() - window.__started;
          requestAnimationFrame(() => {
            window.__stop = true;
            resolve({
              ms,
              gap: window.__gap,
              rows: document.querySelectorAll("[data-testid=preview-lines] tbody tr").length,
            });
          });
        }),
      ),
  );
  await page.close();
  return figures;
}

// Customers made from the recorded ones, generated in the page: the answer
// stays out of the test's own script.
function generateCustomers(count) {
  const names = ["Dupont", "Martin", "Bernard", "Petit", "Durand", "Leroy", "Moreau", "Simon", "Laurent", "Lefebvre"];
  const items = Array.from({ length: count }, (_, i) => ({
    id: i + 1,
    firstname: `Prénom${i % 997}`,
    lastname: `${names[i % names.length]}${i % 89}`,
    email: `client${i}@example.fr`,
    company: i % 7 === 0 ? `Société ${i % 301}` : "",
    active: i % 11 !== 0,
    guest: i % 13 === 0,
    newsletter: i % 3 === 0,
    defaultGroupId: 3,
    groupIds: i % 5 === 0 ? [3, 4] : [3],
    orders: i % 9,
    spent: `${(i % 1000) * 3}.50`,
    lastOrder: i % 9 === 0 ? "" : `202${4 + (i % 3)}-0${1 + (i % 9)}-1${i % 10} 10:00:00`,
    since: "2023-03-06 10:00:00",
  }));
  return { items, groups: [], cachedAt: 1773480600 };
}

async function customersSearch(browser, origin) {
  const list = fixtures.customers_list;
  const { page, bridge } = await openWorkspace(browser, origin, "Catalogue", {
    customers_list: { ok: { ...list, items: [] } },
    sales_sync: { ok: { ...fixtures["sales_sync.after"], changed: 0 } },
  });
  await page.evaluate(
    ([generate, count, groups]) => {
      const made = new Function(`return (${generate})`)()(count);
      window.__mock.rescript("customers_list", { ok: { ...made, groups } });
    },
    [generateCustomers.toString(), CUSTOMERS, list.groups],
  );
  // The old page holds its thread for seconds here: no click that waits for it.
  page.setDefaultTimeout(120_000);
  const opened = Date.now();
  await page.evaluate(() => document.querySelector("a.nav[href='#clients']").click());
  await page.getByTestId("customers-table").locator("tbody tr").first().waitFor();
  await bridge.waitForCommand("sales_sync");
  const openMs = Date.now() - opened;
  await page.evaluate(() => {
    window.__keys = [];
    new PerformanceObserver((entries) => {
      for (const entry of entries.getEntries()) if (entry.interactionId) window.__keys.push(entry.duration);
    }).observe({ type: "event", durationThreshold: 16, buffered: false });
  });
  const search = page.getByRole("searchbox", { name: "Rechercher" });
  await search.focus();
  for (const key of KEYS) {
    await page.keyboard.type(key);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
  }
  await page.waitForTimeout(300);
  const durations = await page.evaluate(() => window.__keys);
  await page.close();
  // Event Timing reports only events of 16 ms or more: a shorter key counts as 16.
  const perKey = [...durations];
  while (perKey.length < KEYS.length) perKey.push(16);
  return { openMs, keyMs: median(perKey), worstKeyMs: Math.max(...perKey) };
}

const scratch = mkdtempSync(join(tmpdir(), "vardelle-tables-bench-"));
const servers = [];
const browser = await launchBrowser();
try {
  const builds = [["this tree", await buildPages(frontend, join(scratch, "now"))]];
  if (revision)
    builds.unshift([revision, await buildPages(checkout(revision, join(scratch, "rev")), join(scratch, "then"))]);
  const served = [];
  for (const [name, pages] of builds) {
    const page = await startServer(pages.page.dist, pages.page.manifest);
    const dialogs = await startServer(pages.dialogs.dist, pages.dialogs.manifest);
    servers.push(page.server, dialogs.server);
    served.push({ name, page: page.origin, dialogs: dialogs.origin, preview: [], floor: [], search: [] });
  }
  for (let run = 0; run < runs; run++) {
    for (const build of served) {
      build.preview.push(await pricePreview(browser, build.dialogs, PREVIEW_LINES));
      build.floor.push(await pricePreview(browser, build.dialogs, FLOOR_LINES));
      build.search.push(await customersSearch(browser, build.page));
    }
  }
  console.log(`medians of ${runs} runs`);
  for (const build of served) {
    const preview = (key) => median(build.preview.map((figures) => figures[key])).toFixed(0);
    const floor = median(build.floor.map((figures) => figures.ms)).toFixed(0);
    const search = (key) => median(build.search.map((figures) => figures[key])).toFixed(0);
    console.log(
      `${build.name}: ${PREVIEW_LINES}-line price preview on screen ${preview("ms")} ms beside ${floor} ms for ` +
        `${FLOOR_LINES} lines (longest frame gap ${preview("gap")} ms, ` +
        `${preview("rows")} rows in the page); ${CUSTOMERS} customers: rows after ${search("openMs")} ms, ` +
        `a key in the search ${search("keyMs")} ms (worst ${search("worstKeyMs")} ms)`,
    );
  }
} finally {
  await browser.close();
  for (const server of servers) server.close();
  rmSync(scratch, { recursive: true, force: true });
}
