// A scriptable stand-in for the window behind `window.__TAVO_IPC__`, for page
// tests in Chromium. The window's own IPC script runs on top of it, so the
// page talks through the same code as in the real window; only the message
// channel underneath is replaced.
//
// A script maps a command name to one answer or to a list of answers used in
// turn (the last one repeats):
//   { ok: VALUE } or { err: ERROR }            the command's result or failure
//   delayMs: N                                 answered after N ms (default 5)
//   events: [{ event, payload, afterMs }]      sent to the page's listeners
//                                              before the answer
//   hold: true                                 answered only when the test
//                                              calls bridge.release(name)
//   pageOf: true                               `ok` is a whole grid page
//                                              ({total, rows}): answer the
//                                              rows the query's offset and
//                                              limit ask for
//   byArg: { path, answers }                   the answer under the value the
//                                              call's argument at `path`
//                                              ("op.mode") holds, whatever the
//                                              order the page sends calls in
// Commands without an answer fail as the window fails unknown ones.
//
// Environment (as scripts/test-page.sh sets it): PAGE_DIST, PAGE_MANIFEST,
// IPC_INIT, ARTIFACTS.

import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";

import { chromium } from "playwright-core";

export const fixturesDir = new URL("./fixtures/", import.meta.url).pathname;

/** The back end's canned answers: file name without ".json" → parsed value. */
export function loadFixtures(dir = fixturesDir) {
  const fixtures = {};
  for (const name of readdirSync(dir)) {
    if (name.endsWith(".json"))
      fixtures[name.slice(0, -".json".length)] = JSON.parse(readFileSync(join(dir, name), "utf8"));
  }
  return fixtures;
}

// Serves the build output as the window does: unknown paths get the page
// document, page documents get the policy.
export function startServer(dist = process.env.PAGE_DIST, manifestPath = process.env.PAGE_MANIFEST) {
  const manifest = JSON.parse(readFileSync(manifestPath, "utf8"));
  const policy = manifest.policies["/index.html"];
  const types = Object.fromEntries(manifest.files.map((f) => [f.path, f.type]));
  const server = createServer((request, response) => {
    let path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = normalize(join(dist, path));
    if (!file.startsWith(dist) || !existsSync(file) || !statSync(file).isFile()) path = "/index.html";
    const headers = { "content-type": types[path] ?? "application/octet-stream" };
    if (extname(path) === ".html") headers["content-security-policy"] = policy;
    response.writeHead(200, headers);
    response.end(readFileSync(join(dist, path)));
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` })),
  );
}

/**
 * Debian's Chromium with a new empty profile; `close()` also removes the
 * profile. `locale` is the language the browser runs in (its date fields' own).
 */
export async function launchBrowser({ locale = "fr-FR" } = {}) {
  const profileDir = mkdtempSync(join(tmpdir(), "vardelle-chromium-"));
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: "/usr/bin/chromium",
    timeout: 30_000,
    headless: true,
    // Times on screen are local: one fixed zone keeps them the same on every machine.
    timezoneId: "Europe/Paris",
    locale,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profileDir, { recursive: true, force: true });
    },
  };
}

// Runs in the page before anything else: the message channel the IPC
// script posts to, answering from the script and logging every call.
function installChannel(script) {
  const held = new Map();
  const turns = new Map();
  const subscriptions = new Map();
  let nextEventId = 1;
  const mock = {
    log: [],
    subscriptions,
    release(name, answer) {
      const waiting = held.get(name) ?? [];
      const first = waiting.shift();
      if (first) first(answer);
      return Boolean(first);
    },
    // From now on `name` is answered by `entry` (as in a script), from its first turn.
    rescript(name, entry) {
      script[name] = entry;
      turns.delete(name);
    },
    emit(event, payload) {
      let delivered = 0;
      for (const [eventId, subscription] of subscriptions) {
        if (subscription.event !== event) continue;
        window.__TAVO_IPC__.deliver(subscription.handler, event, eventId, JSON.stringify(payload));
        delivered += 1;
      }
      return delivered;
    },
  };
  window.__mock = mock;

  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const reply = (answer) =>
    JSON.stringify("ok" in answer ? { ok: true, value: answer.ok } : { ok: false, error: answer.err });

  function nextAnswer(name, args) {
    const entry = script[name];
    if (entry?.byArg) {
      const value = entry.byArg.path.split(".").reduce((at, key) => at?.[key], args);
      return entry.byArg.answers[String(value)];
    }
    if (!Array.isArray(entry)) return entry;
    const turn = turns.get(name) ?? 0;
    turns.set(name, turn + 1);
    return entry[Math.min(turn, entry.length - 1)];
  }

  async function answer(name, args) {
    if (name === "plugin:event|listen") {
      const eventId = nextEventId++;
      subscriptions.set(eventId, { event: args.event, handler: args.handler });
      return { ok: eventId };
    }
    if (name === "plugin:event|unlisten") {
      subscriptions.delete(args.eventId);
      return { ok: null };
    }
    const scripted = nextAnswer(name, args);
    if (!scripted) return { err: `Command ${name} not found` };
    for (const { event, payload, afterMs = 5 } of scripted.events ?? []) {
      await wait(afterMs);
      mock.emit(event, payload);
    }
    if (scripted.hold) {
      const released = await new Promise((resolve) => {
        if (!held.has(name)) held.set(name, []);
        held.get(name).push(resolve);
      });
      if (released) return released;
    }
    await wait(scripted.delayMs ?? 5);
    if (scripted.pageOf && "ok" in scripted) {
      const { offset = 0, limit = 0 } = args.query ?? {};
      const rows = limit > 0 ? scripted.ok.rows.slice(offset, offset + limit) : [];
      return { ok: { ...scripted.ok, rows } };
    }
    return scripted;
  }

  window.webkit = {
    messageHandlers: {
      tavo: {
        postMessage(message) {
          const cut = message.indexOf("\n");
          const name = message.slice(0, cut);
          const args = JSON.parse(message.slice(cut + 1));
          mock.log.push({ name, args });
          return answer(name, args).then(reply);
        },
      },
    },
  };
}

/**
 * The arguments of the first call of `name` that `accepts`, waiting for the
 * page to send it on its own time (debounced previews).
 */
export async function sentCall(bridge, name, accepts, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = (await bridge.commands()).find((call) => call.name === name && accepts(call.args));
    if (found) return found.args;
    if (Date.now() > deadline) throw new Error(`no ${name} call as expected`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/**
 * Waits until the catalogue grid holds the focus after a click on its cells.
 * The grid takes it only on the next animation frame: a key pressed before
 * then goes to the page and is lost.
 */
export function gridFocused(page) {
  return page.waitForFunction(() => document.activeElement?.closest(".grid-wrap") != null);
}

/**
 * A new page of `browser` on `origin` with `script` answering its commands.
 * `problems` gathers console errors, uncaught errors and policy violations;
 * `requests` every address the page asked for.
 */
export async function openPage(browser, origin, script, viewport = { width: 1440, height: 900 }) {
  const page = await browser.context.newPage();
  await page.setViewportSize(viewport);
  page.setDefaultTimeout(10_000);
  const problems = [];
  const requests = [];
  page.on("console", (message) => {
    // Chromium has no thumbnail scheme: its refusals are the one expected
    // error (check `requests` for the thumbnails asked).
    if (message.text() === "Failed to load resource: net::ERR_UNKNOWN_URL_SCHEME") return;
    if (message.type() === "error" || /Content Security Policy/.test(message.text())) problems.push(message.text());
  });
  page.on("pageerror", (error) => problems.push(String(error)));
  page.on("request", (request) => requests.push(request.url()));
  await page.addInitScript(installChannel, script);
  await page.addInitScript(readFileSync(process.env.IPC_INIT, "utf8"));
  await page.goto(`${origin}/`);
  await page.evaluate(() => document.fonts.ready);

  const bridge = {
    /** Every command the page sent, with its arguments, event subscriptions left out. */
    commands: () => page.evaluate(() => window.__mock.log.filter((call) => !call.name.startsWith("plugin:"))),
    names: async () => (await bridge.commands()).map((call) => call.name),
    /** Answers the next calls of `name` with `entry`, as a script does: the back end's state changed. */
    rescript: (name, entry) => page.evaluate(([n, e]) => window.__mock.rescript(n, e), [name, entry]),
    /** Sends an event to the page's listeners; resolves with how many received it. */
    emit: (event, payload) => page.evaluate(([e, p]) => window.__mock.emit(e, p), [event, payload]),
    /** Answers the oldest held call of `name`, with `answer` or its scripted answer. */
    release: (name, answer) => page.evaluate(([n, a]) => window.__mock.release(n, a), [name, answer]),
    listeners: (event) =>
      page.evaluate((e) => [...window.__mock.subscriptions.values()].filter((s) => s.event === e).length, event),
    /** Waits until `name` has been called `count` times. */
    waitForCommand: (name, count = 1) =>
      page.waitForFunction(([n, c]) => window.__mock.log.filter((call) => call.name === n).length >= c, [name, count]),
  };
  return { page, problems, requests, bridge };
}
