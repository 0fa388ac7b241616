// The page at a large merchant's scale, in the real window: a shop of
// 100,000 products, 100,000 orders and 200,000 customers (tavo-fakeshop on
// loopback), reached through a webservice profile as a merchant records it.
// For each action the page's time (median of 5 runs, 3 when a run takes
// over 5 s) beside the back end's time for the same command, measured in the
// same run through the same channel without rendering; the longest gap
// between the page's animation frames during the action; and the peak
// resident memory of the window and of its web process during the action.
// For reading the memory figures against what the page already held: both
// processes' resident memory after each step before the measured actions,
// and per run of the customers screen and its search, before / peak / at the
// outcome. The web process gives memory back only once its collector has
// run: a run's peak holds what earlier runs left and it has not collected.
//
// Environment: VARDELLE_BIN (the window), FAKESHOP_BIN (else the shop beside
// the window). Run under a display (Xvfb) and a session bus (the window keeps
// the shop's key in the Secret Service; a keyring is started on that bus).
//   node app/frontend/tests/bench/scale.bench.mjs [RUNS] [DIVISOR of every size]

import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { privateFolders, shopControl, startKeyring, startShop, stopChild } from "../smoke/processes.mjs";
import {
  Driver,
  Session,
  button,
  elementId,
  field,
  selectAllInGrid,
  testWebserviceProfile,
} from "../smoke/webdriver.mjs";
import { memoryMiB, processOf, resetPeak, webProcessOf } from "./memory.mjs";

const maxRuns = Number(process.argv[2] ?? 5);
// A divisor of every size, to try the benchmark quickly.
const divisor = Number(process.argv[3] ?? 1);
// "customers" stops after the customers screen, to try a change to it quickly.
const only = process.argv[4] ?? null;
const SHOP = { products: 100_000 / divisor, orders: 100_000 / divisor, customers: 200_000 / divisor };
const IMPORT_LINES = 3_000 / divisor;
const JOURNAL_LINES = 1_000 / divisor;
// A run slower than this is repeated 3 times only.
const SLOW_MS = 5_000;
// The page has settled once nothing in it changed for this long.
const QUIET_MS = 500;
// Under the 300 s the driver's HTTP client waits for an answer's headers.
const SCRIPT_TIMEOUT_MS = 280_000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const js = (value) => JSON.stringify(value);
const nav = (label) =>
  `//a[contains(concat(' ', @class, ' '), ' nav ') and starts-with(normalize-space(), '${label}')]`;

// Kept in the page for the whole run: when the user's input reached it (the
// first input event after `arm`), the animation frames, the last change of
// the document and the frame that showed it, and every command the page sent
// with its arguments (read on the channel the bridge posts on). The action's
// outcome is checked on every frame, so that it is seen on the frame that
// shows it even while the driver waits.
const RECORDER = `
  if (window.__bench) return true;
  const bench = { sends: [] };
  bench.arm = (shown, settled, from) =>
    Object.assign(bench, { shown, settled, from, t0: null, shownAt: null, longest: 0, changedAt: 0, paintedAt: 0,
      dirty: false, sends: [], outcome: null });
  for (const type of ["mousedown", "keydown", "input", "change"]) {
    addEventListener(type, () => { if (bench.t0 === null) bench.t0 = performance.now(); }, { capture: true });
  }
  // The moment the action counts from: the input, or the page's sending the command \`from\`.
  const origin = () => {
    if (bench.from === null) return bench.t0;
    const sent = bench.sends.find((s) => s.name === bench.from);
    return sent ? sent.at : null;
  };
  let last = performance.now();
  const frame = (now) => {
    if (bench.t0 !== null) bench.longest = Math.max(bench.longest, now - Math.max(last, bench.t0));
    last = now;
    if (bench.dirty) { bench.dirty = false; bench.paintedAt = now; }
    const t0 = bench.shown && bench.outcome === null ? origin() : null;
    if (t0 !== null) {
      if (bench.shownAt === null && bench.shown()) bench.shownAt = now;
      if (bench.shownAt !== null && now - bench.changedAt >= ${QUIET_MS} && bench.settled()) {
        bench.outcome = {
          shownMs: bench.shownAt - t0,
          settledMs: Math.max(bench.shownAt, bench.paintedAt) - t0,
          longestGap: bench.longest,
        };
      }
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  new MutationObserver(() => { bench.changedAt = performance.now(); bench.dirty = true; })
    .observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  const handler = window.webkit?.messageHandlers?.tavo;
  const proto = handler && Object.getPrototypeOf(handler);
  if (proto?.postMessage) {
    const post = proto.postMessage;
    proto.postMessage = function (message) {
      const text = String(message);
      const cut = text.indexOf("\\n");
      const sent = { name: text.slice(0, cut), args: text.slice(cut + 1), at: performance.now(), answeredAt: null };
      bench.sends.push(sent);
      const reply = post.call(this, message);
      reply.then(() => (sent.answeredAt = performance.now()), () => {});
      return reply;
    };
  }
  window.__bench = bench;
  return true;`;

// Arms the recorder for one action: `shown` and `settled` are JS bodies
// returning a boolean; times count from the user's input, or from the page's
// sending `from` when given (a preview asked after the form's quiet delay).
const armScript = ({ shown, settled = "return true;", from = null }) =>
  `window.__bench.arm(() => { ${shown} }, () => { ${settled} }, ${js(from)}); return true;`;

// Waits until the recorder has seen the outcome.
const OUTCOME = `
  const done = arguments[0];
  const started = performance.now();
  const poll = () => {
    const bench = window.__bench;
    if (bench.outcome !== null) return done(bench.outcome);
    if (performance.now() - started > ${Math.max(30_000, (SCRIPT_TIMEOUT_MS - 10_000) / divisor)}) {
      return done({ error: "no outcome (input " + bench.t0 + ", shown " + bench.shownAt + ", sent " + bench.sends.map((s) => s.name) + ")" });
    }
    setTimeout(poll, 50);
  };
  poll();`;

// Whether a row of the container (CSS) lies in the window: table rows or
// ARIA rows, headers left out, holding `text` when given.
const rowsInView = (css, text = null) => `
  const box = document.querySelector(${js(css)});
  if (!box) return false;
  for (const row of box.querySelectorAll("tbody tr, [role=row]")) {
    if (row.querySelector("th, [role=columnheader]")) continue;
    if (${js(text)} !== null && !row.textContent.includes(${js(text)})) continue;
    const r = row.getBoundingClientRect();
    if (r.height > 0 && r.bottom > 0 && r.top < innerHeight) return true;
  }
  return false;`;
// The sales copy's status shows no work in progress.
const salesIdle = `return document.querySelector("[data-testid=copy-time] .dot-ok") !== null;`;

// The page has the answer to its last `command` and changed since.
const answered = (command) => `
  const sent = window.__bench.sends.filter((s) => s.name === ${js(command)}).at(-1);
  return sent !== undefined && sent.answeredAt !== null && window.__bench.changedAt > sent.answeredAt;`;
// The orders filter's first count (every state): noted before an action,
// then seen to change.
const ORDERS_COUNT = `document.querySelector(".orders-filters .fentry .count")?.textContent`;
const noteOrdersCount = `window.__ordersCount = ${ORDERS_COUNT}; return true;`;
const ordersCountChanged = `return ${ORDERS_COUNT} !== window.__ordersCount;`;
// Both conditions (JS bodies returning a boolean) hold.
const both = (first, second) => `return (() => { ${first} })() && (() => { ${second} })();`;

// A form field set as the page's own input event would (WebDriver's clear
// does not always reach React's state).
const setField = (xpath, value) => `
  const input = document.evaluate(${js(xpath)}, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, ${js(value)});
  input.dispatchEvent(new Event("input", { bubbles: true }));`;

// The customers list's road through the channel, step by step, in the page:
// the command posted until the window's answer (the back end, the window's
// deflating and posting), the held answer's fetch until its headers, its
// bytes read, inflated, decoded to text and parsed at once; then the same
// command through the bridge, which reads the answer in slices. Each step's
// time and the longest frame gap during it.
const CHANNEL_STEPS = `
  const [name, done] = arguments;
  const channel = window.webkit.messageHandlers.tavo;
  const steps = [];
  let last = performance.now();
  let gap = 0;
  let watching = true;
  const frame = (now) => { gap = Math.max(gap, now - last); last = now; if (watching) requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  let at = performance.now();
  const step = (label) => { const now = performance.now(); steps.push([label, now - at, Math.max(gap, now - last)]); at = now; gap = 0; };
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  (async () => {
    const text = await channel.postMessage(name + "\\n{}");
    step("back end and window");
    const reply = JSON.parse(text);
    if (reply.later === undefined) return done({ steps, bytes: text.length });
    const response = await fetch(reply.later);
    step("held answer's headers");
    const deflated = await response.arrayBuffer();
    step("deflated bytes read");
    // Fed in 32 KB pieces by hand, as the bridge's worker does: through a
    // pipe, or at once, the same bytes take several times as long.
    const inflater = new DecompressionStream("deflate-raw");
    const writer = inflater.writable.getWriter();
    const bytes = new Uint8Array(deflated);
    for (let piece = 0; piece < bytes.length; piece += 1 << 15) writer.write(bytes.subarray(piece, piece + (1 << 15)));
    writer.close();
    const inflated = await new Response(inflater.readable).arrayBuffer();
    step("inflated in pieces");
    const decoded = new TextDecoder().decode(inflated);
    await settle();
    step("decoded");
    JSON.parse(decoded);
    await settle();
    step("parsed at once");
    // A frame first: the parse at once above held the page, and that gap is
    // not the road's.
    await new Promise((resolve) => requestAnimationFrame(resolve));
    at = performance.now();
    gap = 0;
    await window.__TAVO_IPC__.invoke(name, {});
    step("whole road through the bridge (inflated and cut by its worker, slices parsed by the page)");
    watching = false;
    done({ steps, bytes: inflated.byteLength, deflatedBytes: deflated.byteLength });
  })().catch((error) => done({ error: String(error) }));`;

class Bench {
  constructor(session, pids) {
    this.session = session;
    this.pids = pids;
  }

  // One run: `act` performs the input, the page's outcome is waited for.
  async run(act, outcome) {
    await this.session.execute(armScript(outcome));
    const before = this.memory();
    const resets = Object.values(this.pids).map((pid) => resetPeak(pid));
    await act();
    const result = await this.session.executeAsync(OUTCOME, [], SCRIPT_TIMEOUT_MS);
    if (result.error) throw new Error(result.error);
    const peaks = Object.fromEntries(Object.entries(this.pids).map(([name, pid]) => [name, memoryMiB(pid, "VmHWM")]));
    return { ...result, before, peaks, after: this.memory(), peaksReset: resets.every(Boolean) };
  }

  // The back end's time for `command` with the arguments the page last sent,
  // invoked through the same channel and parsed, not rendered.
  async backEnd(command, runs) {
    const argsText = await this.session.execute(
      `const s = window.__bench.sends.filter((e) => e.name === ${js(command)}).at(-1); return s ? s.args : null;`,
    );
    if (argsText === null) return { ms: null };
    const times = [];
    for (let run = 0; run < runs; run += 1) {
      const ms = await this.session.executeAsync(
        `const [name, args, done] = arguments; const t = performance.now();
         window.__TAVO_IPC__.invoke(name, JSON.parse(args)).then(() => done(performance.now() - t), (e) => done({ error: JSON.stringify(e) }));`,
        [command, argsText],
        SCRIPT_TIMEOUT_MS,
      );
      if (ms?.error) throw new Error(`${command}: ${ms.error}`);
      times.push(ms);
    }
    return { ms: median(times) };
  }

  // Runs the action up to maxRuns times (3 when slow) and prints its figures;
  // `afterRuns` is awaited once the runs are done, before the back end's own
  // runs add their answers to the page's memory.
  async measure(name, { prepare = async () => {}, act, outcome, command = null, afterRuns = async () => {} }) {
    const runs = [];
    let wanted = maxRuns;
    for (let run = 0; run < wanted; run += 1) {
      await prepare(run);
      runs.push(await this.run(() => act(run), outcome));
      if (run === 0 && runs[0].settledMs > SLOW_MS) wanted = Math.min(3, maxRuns);
    }
    await afterRuns();
    const back = command ? await this.backEnd(command, runs.length) : { ms: null };
    const pick = (key) => median(runs.map((r) => r[key]));
    const peak = (process) => Math.max(...runs.map((r) => r.peaks[process] ?? 0)).toFixed(0);
    const gaps = runs.map((r) => r.longestGap);
    const backText = command
      ? back.ms === null
        ? `back end: ${command} not sent`
        : `back end (${command}, same channel, not rendered) ${back.ms.toFixed(0)} ms`
      : "back end: no command";
    console.log(
      `${name} (median of ${runs.length}): page shown ${pick("shownMs").toFixed(0)} ms, settled ${pick("settledMs").toFixed(0)} ms; ` +
        `${backText}; longest frame gap ${median(gaps).toFixed(0)} ms (worst ${Math.max(...gaps).toFixed(0)}); ` +
        `peak memory window ${peak("window")} MiB, web process ${peak("web")} MiB` +
        (runs.every((r) => r.peaksReset) ? "" : " (peaks since the process started)"),
    );
    return runs;
  }

  async channelSteps(command) {
    const result = await this.session.executeAsync(CHANNEL_STEPS, [command], SCRIPT_TIMEOUT_MS);
    if (result.error) throw new Error(result.error);
    const steps = result.steps.map(([label, ms, gap]) => `${label} ${ms.toFixed(0)} ms (gap ${gap.toFixed(0)})`);
    const size = (bytes) => `${(bytes / 2 ** 20).toFixed(1)} MiB`;
    console.log(
      `${command} through the channel (${size(result.bytes)}, deflated ${size(result.deflatedBytes ?? result.bytes)}): ${steps.join(", ")}`,
    );
  }

  memory() {
    return memoryOf(this.pids);
  }
}

// The resident memory of each process now, MiB.
const memoryOf = (pids) => Object.fromEntries(Object.entries(pids).map(([name, pid]) => [name, memoryMiB(pid)]));

const mib = (value) => (value === undefined ? "?" : value.toFixed(0));

// Each run's resident memory of a process: before the input, the peak during
// the action, and when the outcome was seen; so that a later run's start
// shows what the earlier ones left.
function printRunsMemory(name, runs, processes) {
  for (const process of processes) {
    const figures = runs.map(
      (r, at) => `run ${at + 1} ${mib(r.before[process])} / ${mib(r.peaks[process])} / ${mib(r.after[process])}`,
    );
    console.log(
      `${name}, ${process} process memory per run (MiB before / peak / at the outcome): ${figures.join(", ")}`,
    );
  }
}

// A key pressed and released, as a user types it.
const keyPress = (session, key) =>
  session.actions([
    {
      type: "key",
      id: "keyboard",
      actions: [
        { type: "keyDown", value: key },
        { type: "keyUp", value: key },
      ],
    },
  ]);

// A stock list of `count` generated products (their references), each given
// a new quantity.
function stockList(path, shopProducts, count, quantity) {
  const lines = ["Référence;Stock"];
  for (const id of shopProducts.slice(0, count)) lines.push(`GEN-${String(id).padStart(6, "0")};${quantity}`);
  writeFileSync(path, lines.join("\n") + "\n");
  return path;
}

// The generated products' ids, as the shop numbers them (every seventh id skipped).
function generatedIds(count) {
  const ids = [];
  let id = 1000;
  for (let i = 0; i < count; i += 1) {
    if (i % 7 === 6) id += 1;
    ids.push(id++);
  }
  return ids;
}

async function openImport(session, path) {
  await session.click(nav("Import / export"));
  // The chooser's input is hidden behind its button: show it so WebDriver can hand it the file.
  await session.waitFor(`return document.querySelector("[data-testid=import-file]") !== null`, 60_000);
  await session.execute(`document.querySelector("[data-testid=import-file]").hidden = false`);
  const chooser = await session.waitForElement(`//input[@data-testid='import-file']`, 60_000);
  await session.call("POST", `/element/${elementId(chooser)}/value`, { text: path });
  await session.waitForElement(`//button[normalize-space()="Aperçu de l'import" and not(@disabled)]`, 120_000);
}

const started = Date.now();
const lap = (what) => console.log(`[${((Date.now() - started) / 1000).toFixed(0)} s] ${what}`);
const { scratch, env } = privateFolders("vardelle-scale-");
let shop;
let keyring;
let driver;
let session;
try {
  shop = await startShop({ seed: "empty" });
  await shopControl(shop, "generate", SHOP, 300_000);
  lap(`shop generated: ${SHOP.products} products, ${SHOP.orders} orders, ${SHOP.customers} customers`);
  keyring = await startKeyring(env);
  driver = await Driver.start({ env });
  session = await Session.open(driver, process.env.VARDELLE_BIN);
  await session.call("POST", "/timeouts", { script: SCRIPT_TIMEOUT_MS });
  await session.call("POST", "/window/rect", { width: 1440, height: 900 });

  // The memory of the window and of its web process after each step before
  // the measured actions, so that an action's figures read against what the
  // page already held.
  const pids = { window: processOf(process.env.VARDELLE_BIN) };
  pids.web = webProcessOf(pids.window);
  if (pids.web === null) delete pids.web;
  const steps = [];
  const step = (what) => steps.push([what, memoryOf(pids)]);
  const printSteps = () => {
    for (const process of Object.keys(pids)) {
      const figures = steps.map(([what, memory]) => `${what} ${mib(memory[process])}`);
      console.log(`${process} process memory after each step (MiB): ${figures.join(", ")}`);
    }
  };
  // The page's first screen shown: what the page costs before any shop is open.
  await session.waitFor(`return document.body.innerText.includes("Aucune boutique enregistrée.")`, 60_000);
  await sleep(2_000);
  step("page started");

  // ---- a merchant's profile, then the first synchronisation ----
  await testWebserviceProfile(session, shop.info);
  await session.click(button("Enregistrer le profil"));
  await session.waitFor(`return document.querySelector("[data-testid=saved]")`, 30_000);
  await session.click(button("Ouvrir la boutique →"));
  await session.waitFor(
    `return document.querySelector("[data-testid=full-sync-banner]") && /lignes?$/.test(document.querySelector("[data-testid=status] span")?.textContent ?? "")`,
    SCRIPT_TIMEOUT_MS,
  );
  lap("catalogue synchronised");
  step("catalogue synchronised");

  await session.execute(RECORDER);
  const bench = new Bench(session, pids);

  // The sales copy is made on the first visit: a merchant's later visits are the ones measured.
  await session.click(nav("Commandes"));
  await session.waitFor(salesIdle, SCRIPT_TIMEOUT_MS);
  step("orders visited (sales copied)");
  await session.click(nav("Clients"));
  await session.waitFor(both(salesIdle, rowsInView("[data-testid=customers-table]")), SCRIPT_TIMEOUT_MS);
  step("customers visited");
  lap("sales copied");

  // ---- the journal's action of 1,000 lines: a stock list applied ----
  const ids = generatedIds(Math.max(IMPORT_LINES, JOURNAL_LINES));
  await openImport(session, stockList(join(scratch, "stock-1000.csv"), ids, JOURNAL_LINES, 123));
  await session.click(`//button[normalize-space()="Aperçu de l'import" and not(@disabled)]`);
  await session.waitFor(`const b = document.querySelector("[data-testid=apply]"); return b && !b.disabled`, 120_000);
  await session.click(`//*[@data-testid='apply']`);
  await session.waitFor(`return document.querySelector("[role=dialog][data-stage=done]")`, SCRIPT_TIMEOUT_MS);
  await session.click(`//div[@role='dialog']//button[normalize-space()='Fermer']`);
  lap(`${JOURNAL_LINES} stock lines applied`);
  step("stock lines applied");

  // ---- the customers screen ----
  const awayFromSales = async () => {
    await session.click(nav("Journal"));
    await session.waitFor(`return !document.querySelector("[data-testid=copy-time]")`);
    await sleep(500);
  };
  const customersShown = rowsInView("[data-testid=customers-table]");
  await awayFromSales();
  step("journal shown");
  printSteps();
  const before = bench.memory();
  let after;
  let left;
  const customerRuns = await bench.measure("customers screen opened", {
    prepare: awayFromSales,
    act: () => session.click(nav("Clients")),
    outcome: { shown: customersShown, settled: salesIdle },
    command: "customers_list",
    // Read before the back end's own runs: their answers are the bench's, not the screen's.
    afterRuns: async () => {
      await sleep(10_000);
      after = bench.memory();
      // Whether the screen's memory goes once it is left.
      await awayFromSales();
      await sleep(10_000);
      left = bench.memory();
      await session.click(nav("Clients"));
      await session.waitFor(both(salesIdle, customersShown), SCRIPT_TIMEOUT_MS);
    },
  });
  printRunsMemory("customers screen opened", customerRuns, Object.keys(pids));
  for (const process of Object.keys(pids)) {
    console.log(
      `${process} process memory around the customers list: ${before[process].toFixed(0)} MiB before, ` +
        `${after[process].toFixed(0)} MiB 10 s after (${(after[process] - before[process]).toFixed(0)} MiB above before); ` +
        `screen left, 10 s later ${left[process].toFixed(0)} MiB (${(left[process] - before[process]).toFixed(0)} MiB above before)`,
    );
  }

  const search = `//input[@type='search']`;
  await session.click(search);
  const keys = [..."martin"];
  const keyRuns = await bench.measure("a key in the customers search", {
    act: (run) => keyPress(session, keys[run]),
    outcome: { shown: "return true;" },
  });
  printRunsMemory("a key in the customers search", keyRuns, Object.keys(pids));

  // After the search: the steps' answers, parsed at once and dropped, are the
  // bench's memory, not the screen's.
  for (let run = 0; run < 2; run += 1) await bench.channelSteps("customers_list");

  if (only !== "customers") await otherScreens();
  lap("done");

  async function otherScreens() {
    // ---- the orders screen ----
    const ordersShown = rowsInView("[data-testid=orders-table]");
    await bench.measure("orders screen opened", {
      prepare: awayFromSales,
      act: () => session.click(nav("Commandes")),
      outcome: { shown: ordersShown, settled: salesIdle },
      command: "orders_list",
    });
    const period = `//select[@aria-label='Période']`;
    const choosePeriod = (label) => session.click(`${period}/option[normalize-space()="${label}"]`);
    await bench.measure("orders switched to the whole history", {
      prepare: async () => {
        await choosePeriod("90 derniers jours");
        await sleep(QUIET_MS);
        await session.waitFor(both(salesIdle, ordersShown), SCRIPT_TIMEOUT_MS);
        await sleep(QUIET_MS);
        await session.execute(noteOrdersCount);
      },
      act: () => choosePeriod("Tout l'historique"),
      // The rows of the 90 days stay in view meanwhile, and a large answer is
      // still being read once the window has answered: the whole history is
      // shown once the count of every order changed beside its rows.
      outcome: { shown: both(ordersCountChanged, ordersShown) },
      command: "orders_list",
    });

    // A key typed in the search over the whole history.
    await session.click(`//input[@type='search' and @aria-label='Rechercher']`);
    const orderKeys = [..."martin"];
    await bench.measure("a key in the orders search", {
      act: (run) => keyPress(session, orderKeys[run]),
      outcome: { shown: "return true;" },
    });

    // ---- a price preview of every product ----
    await session.click(nav("Catalogue"));
    await selectAllInGrid(session, 60_000);
    await session.click(`//*[@data-testid='selbar']//button[normalize-space()='Prix…']`, 60_000);
    await session.click(`//div[@role='dialog']//button[normalize-space()='± %']`);
    const percent = field("Valeur (négative = baisse)");
    const previewShown = rowsInView("[role=dialog]", "GEN-");
    await bench.measure(`price preview of ${SHOP.products} products`, {
      act: (run) => session.execute(setField(percent, String(21 + run))),
      outcome: { shown: both(answered("price_preview"), previewShown), from: "price_preview" },
      command: "price_preview",
    });
    await session.click(`//div[@role='dialog']//button[normalize-space()='Annuler']`);

    // ---- the import preview ----
    await openImport(session, stockList(join(scratch, `stock-${IMPORT_LINES}.csv`), ids, IMPORT_LINES, 321));
    await bench.measure(`import preview of ${IMPORT_LINES} lines`, {
      prepare: async (run) => {
        if (run === 0) return;
        await session.click(`//button[normalize-space()='Retour au mapping']`);
        await session.waitForElement(`//button[normalize-space()="Aperçu de l'import" and not(@disabled)]`);
      },
      act: () => session.click(`//button[normalize-space()="Aperçu de l'import" and not(@disabled)]`),
      outcome: { shown: both(answered("import_preview"), rowsInView("[role=dialog]", "GEN-")) },
      command: "import_preview",
    });
    await session.click(`//button[normalize-space()='Retour au mapping']`);

    // ---- the journal's detail of 1,000 lines ----
    await session.click(nav("Journal"));
    // The label of the newest action (a table row itself takes no click from the driver).
    const action = `(//tr[@aria-expanded])[1]//b`;
    await session.waitForElement(action, 60_000);
    await bench.measure(`journal detail of ${JOURNAL_LINES} lines`, {
      prepare: async () => {
        if (await session.execute(`return document.querySelector("tr[aria-expanded=true]") !== null`)) {
          await session.click(action);
          await session.waitFor(`return document.querySelector("tr[aria-expanded=true]") === null`);
        }
        await sleep(QUIET_MS);
      },
      act: () => session.click(action),
      outcome: { shown: rowsInView("[data-testid=journal-detail]") },
      command: "journal_detail",
    });
  }
} catch (error) {
  // What the page showed, first to read on a failure.
  const page = await session
    ?.execute(
      `const b = document.querySelector("[data-testid=apply]");
       return [b && b.outerHTML, (document.querySelector("[role=dialog]") ?? document.body).innerText.slice(0, 3000)]`,
    )
    .catch(() => "");
  console.log(`page: ${JSON.stringify(page)}`);
  console.log(
    `window output:\n${driver?.output.slice(-4000) ?? ""}\nshop output:\n${shop?.errors().slice(-2000) ?? ""}`,
  );
  throw error;
} finally {
  await session?.close();
  await driver?.stop();
  await stopChild(shop?.child);
  await stopChild(keyring);
  rmSync(scratch, { recursive: true, force: true });
}
