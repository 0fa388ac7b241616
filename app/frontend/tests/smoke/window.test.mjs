// The real window under a virtual display, driven through WebKitWebDriver:
// size, the embedded page and its policy, the command bridge, events, and a
// screenshot anyone can look at.
//
// Environment: VARDELLE_BIN, HARNESS_BIN (the window with a scripted back
// end), PAGE_DIST (the page's build output), PAGE_MANIFEST (what the build
// embedded), ARTIFACTS (where the
// screenshot goes), VARDELLE_CONSOLE=1 when the build copies the page's
// console to standard output (development builds).

import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { after, before, describe, test } from "node:test";

import { Driver, Session } from "./webdriver.mjs";

const manifest = JSON.parse(readFileSync(process.env.PAGE_MANIFEST, "utf8"));
const artifacts = process.env.ARTIFACTS;

// Calls a command through the window's bridge; resolves {ok} or {err}.
const INVOKE = `
  const [name, args, done] = arguments;
  window.__TAVO_IPC__.invoke(name, args).then((ok) => done({ ok }), (err) => done({ err }));`;

// The window's output (sanitizer reports included) reaches the driver's.
function assertCleanExit(driver) {
  assert.doesNotMatch(driver?.output ?? "", /ERROR: AddressSanitizer|runtime error:|CRITICAL \*\*/);
}

function pageReady(session) {
  return session.waitFor(
    "return document.readyState === 'complete' && document.querySelector('#root').childElementCount > 0",
  );
}

describe("vardelle window", { timeout: 90_000 }, () => {
  let driver;
  let session;

  before(async () => {
    driver = await Driver.start();
    session = await Session.open(driver, process.env.VARDELLE_BIN);
    await pageReady(session);
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    assertCleanExit(driver);
  });

  test("opens at 1440 × 900 on the embedded page", async () => {
    const rect = await session.call("GET", "/window/rect");
    assert.equal(rect.width, 1440);
    assert.equal(rect.height, 900);
    const page = await session.execute(
      "return [location.href, document.title, innerWidth, innerHeight, document.documentElement.lang]",
    );
    assert.deepEqual(page, ["vardelle://localhost/index.html", "Vardelle", 1440, 900, "fr"]);
  });

  test("loads style and bundled fonts without a policy violation", async () => {
    const look = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      document.fonts.ready.then(() => done({
        background: getComputedStyle(document.body).backgroundColor,
        sans: document.fonts.check('13px "IBM Plex Sans"'),
        loaded: [...document.fonts].filter((f) => f.status === 'loaded').length,
      }));`);
    assert.equal(look.background, "rgb(243, 241, 236)");
    assert.ok(look.sans && look.loaded > 0, JSON.stringify(look));
    // Development builds copy the page's console to the window's output.
    assert.doesNotMatch(driver.output, /Content Security Policy|Refused to/);
  });

  test("the policy blocks inline scripts", async () => {
    const ran = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true';
      document.head.append(script);
      setTimeout(() => done(window.__inlineRan === true), 100);`);
    assert.equal(ran, false);
    // The refusal shows in the copied console: the earlier check that no
    // violation appeared there did look at the page's messages.
    // It travels from the web process through the window's own to a pipe: wait for it.
    if (process.env.VARDELLE_CONSOLE === "1") {
      const deadline = Date.now() + 10_000;
      while (!/Content Security Policy/.test(driver.output) && Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      assert.match(driver.output, /Content Security Policy/);
    }
  });

  test("serves every embedded file, and the page document for any other path", async () => {
    const served = await session.executeAsync(
      `
      const [paths, done] = arguments;
      const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
      Promise.all(paths.map(async (path) => {
        const response = await fetch(path);
        const body = await response.arrayBuffer();
        return { path, status: response.status, type: response.headers.get('content-type'),
                 policy: response.headers.get('content-security-policy'),
                 sha256: hex(await crypto.subtle.digest('SHA-256', body)) };
      })).then(done, (e) => done(String(e)));`,
      [[...manifest.files.map((f) => f.path), "/", "/catalogue/produits", "/index"]],
    );
    assert.ok(Array.isArray(served), String(served));
    // The build embedded every file of its output.
    if (process.env.PAGE_DIST) {
      const onDisk = readdirSync(process.env.PAGE_DIST, { recursive: true, withFileTypes: true })
        .filter((entry) => entry.isFile())
        .map((entry) => "/" + relative(process.env.PAGE_DIST, join(entry.parentPath ?? entry.path, entry.name)));
      assert.deepEqual(onDisk.sort(), manifest.files.map((f) => f.path).sort());
    }
    const byPath = new Map(served.map((s) => [s.path, s]));
    const page = manifest.files.find((f) => f.path === "/index.html");
    for (const file of manifest.files) {
      const answer = byPath.get(file.path);
      assert.equal(answer.status, 200, file.path);
      assert.equal(answer.sha256, file.sha256, file.path);
      assert.equal(answer.type, file.type, file.path);
      if (file.path.endsWith(".js")) assert.equal(answer.type, "text/javascript");
      assert.equal(answer.policy, file.path.endsWith(".html") ? manifest.policies[file.path] : null, file.path);
    }
    for (const path of ["/", "/catalogue/produits", "/index"]) {
      const answer = byPath.get(path);
      assert.equal(answer.sha256, page.sha256, path);
      assert.equal(answer.type, "text/html", path);
      assert.equal(answer.policy, manifest.policies["/index.html"], path);
    }
  });

  test("commands reach the back end and refusals come back as texts", async () => {
    const requirements = await session.executeAsync(INVOKE, ["requirements", {}]);
    assert.ok(Array.isArray(requirements.ok?.scopes), JSON.stringify(requirements));

    assert.deepEqual(await session.executeAsync(INVOKE, ["catalog_qery", {}]), {
      err: "Command catalog_qery not found",
    });
    assert.deepEqual(await session.executeAsync(INVOKE, ["plugin:window|set_size", {}]), {
      err: "Command plugin:window|set_size not allowed by ACL",
    });
    assert.deepEqual(await session.executeAsync(INVOKE, ["plugin:opener|open_url", { url: "https://example.com" }]), {
      err: "Command plugin:opener|open_url not allowed by ACL",
    });
    // Granted, but the window implements only event subscriptions.
    assert.deepEqual(await session.executeAsync(INVOKE, ["plugin:window|inner_size", {}]), {
      err: "Command plugin:window|inner_size not found",
    });
    // A command body's error arrives as an object (this one from a worker
    // thread), an argument error as a text.
    assert.deepEqual(await session.executeAsync(INVOKE, ["bulk_cancel", {}]), {
      err: { kind: "Validation", detail: "aucune boutique ouverte" },
    });
    const missingId = await session.executeAsync(INVOKE, ["delete_profile", {}]);
    assert.equal(typeof missingId.err, "string");
    assert.match(missingId.err, /^invalid args `id` for command `delete_profile`: /);
    const badListen = await session.executeAsync(INVOKE, ["plugin:event|listen", { event: "a b", handler: 1 }]);
    assert.match(badListen.err, /^invalid args `event` for command `listen`: /);
  });

  test("the first screen shows the back end's answer", async () => {
    const text = await session.waitFor(
      "const e = document.querySelector('[data-testid=profiles], [data-testid=profiles-error]'); return e && e.textContent",
    );
    assert.ok(text.length > 0);
  });

  test("cannot be made smaller than 1100 × 700", async () => {
    await session.call("POST", "/window/rect", { width: 800, height: 500 });
    const small = await session.call("GET", "/window/rect");
    assert.deepEqual([small.width, small.height], [1100, 700]);
    await session.call("POST", "/window/rect", { width: 1440, height: 900 });
    const back = await session.call("GET", "/window/rect");
    assert.deepEqual([back.width, back.height], [1440, 900]);
  });

  test("saves a screenshot of the window", async () => {
    // Let the fonts settle, and a frame at the size just restored be drawn
    // (the second animation frame comes once the first is shown), before
    // the picture.
    await session.executeAsync(`
      const done = arguments[0];
      document.fonts.ready.then(() =>
        requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200))));`);
    const png = Buffer.from(await session.screenshot(), "base64");
    assert.equal(png.subarray(1, 4).toString(), "PNG");
    mkdirSync(artifacts, { recursive: true });
    const path = join(artifacts, "window.png");
    writeFileSync(path, png);
    console.log(`screenshot: ${path}`);
  });
});

describe("window with a scripted back end", { timeout: 90_000 }, () => {
  let driver;
  let session;

  before(async () => {
    driver = await Driver.start();
    session = await Session.open(driver, process.env.HARNESS_BIN);
    await pageReady(session);
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    assertCleanExit(driver);
  });

  test("answers from worker threads reach the page; errors keep their JSON type", async () => {
    const echoed = await session.executeAsync(INVOKE, ["echo", { a: [1, "é"], b: null }]);
    assert.deepEqual(echoed, { ok: { a: [1, "é"], b: null } });
    assert.deepEqual(await session.executeAsync(INVOKE, ["fail", {}]), {
      err: { kind: "Validation", detail: "aucune boutique ouverte" },
    });
    assert.deepEqual(await session.executeAsync(INVOKE, ["emit", {}]), {
      err: "command emit missing required key event",
    });
  });

  test("a large answer arrives whole, its UTF-8 intact", async () => {
    const seen = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.__TAVO_IPC__.invoke('large', { bytes: 8 << 20 }).then((text) => {
        const piece = 'Pull « col roulé » 19,90 € "laine"\\n ';
        const parts = text.split(piece);
        done({ type: typeof text, pieces: parts.length - 1, rest: parts.filter((p) => p !== '').length });
      }, (e) => done(String(e)));`);
    assert.equal(seen.type, "string");
    assert.ok(seen.pieces > 180_000, JSON.stringify(seen));
    assert.equal(seen.rest, 0);
  });

  test("large lists arrive whole and in order, also together, and a large rejection as it was sent", async () => {
    const seen = await session.executeAsync(
      `
      const done = arguments[arguments.length - 1];
      const check = (list) => {
        const wrong = list.items.findIndex((row, at) =>
          row.id !== at || row.name !== 'Zoë "[' + (at % 97) + ']", {é}');
        return { count: list.count, length: list.items.length, wrong };
      };
      Promise.all([100000, 60000].map((count) => window.__TAVO_IPC__.invoke('rows', { count }).then(check)))
        .then(done, (e) => done(String(e)));`,
      [],
      40_000,
    );
    assert.deepEqual(seen, [
      { count: 100_000, length: 100_000, wrong: -1 },
      { count: 60_000, length: 60_000, wrong: -1 },
    ]);
    const refused = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.__TAVO_IPC__.invoke('rows', { count: 1, fail: true }).then(
        () => done("resolved"),
        (e) => done({ kind: e.kind, length: e.detail.length, start: e.detail.slice(0, 20) }));`);
    assert.equal(refused.kind, "Validation");
    assert.ok(refused.length > 1_500_000, JSON.stringify(refused));
    assert.equal(refused.start, "Pull « col roulé » 1");
  });

  test("events reach subscribed callbacks only", async () => {
    const seen = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const ipc = window.__TAVO_IPC__;
      const got = [];
      const handler = ipc.registerCallback((e) => got.push([e.event, e.payload]));
      (async () => {
        const eventId = await ipc.invoke('plugin:event|listen', { event: 'sync-progress', handler });
        await ipc.invoke('emit', { event: 'sync-progress', payload: { mode: 'full', done: 1, total: 2, t: '</script>"' } });
        await ipc.invoke('emit', { event: 'bulk-progress', payload: { done: 1 } });
        // Delivered on the window's own time: wait for the first, then leave the
        // unheard one as long again before unlistening.
        for (let waited = 0; got.length === 0 && waited < 10000; waited += 50) await new Promise((r) => setTimeout(r, 50));
        await new Promise((r) => setTimeout(r, 300));
        await ipc.invoke('plugin:event|unlisten', { event: 'sync-progress', eventId });
        await ipc.invoke('emit', { event: 'sync-progress', payload: { done: 2 } });
        await new Promise((r) => setTimeout(r, 300));
        return got;
      })().then(done, (e) => done(String(e)));`);
    assert.deepEqual(seen, [["sync-progress", { mode: "full", done: 1, total: 2, t: '</script>"' }]]);
  });

  test("thumbnail requests reach the back end with their path, query dropped", async () => {
    const loaded = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const load = (src) => new Promise((resolve) => {
        const image = new Image();
        image.onload = () => resolve(image.naturalWidth);
        image.onerror = () => resolve('error');
        image.src = src;
      });
      Promise.all([load('tavo-thumb://localhost/p%201/42?x=1'), load('tavo-thumb://localhost/p%201/43')]).then(done);`);
    assert.deepEqual(loaded, [1, "error"]);
  });
});

describe("start-up failures", { timeout: 60_000 }, () => {
  // Runs the window without a driver; it must fail fast, so a window that
  // starts after all is cut off by the timeout.
  function start(env) {
    return spawnSync(process.env.VARDELLE_BIN, [], {
      env: { ...process.env, ...env },
      timeout: 20_000,
      encoding: "utf8",
    });
  }

  test("without a display", () => {
    const run = start({ DISPLAY: "", WAYLAND_DISPLAY: "" });
    assert.equal(run.status, 101, run.stderr);
    assert.match(run.stderr, /^échec du démarrage de WebKitGTK : /m);
  });

  // The ids of the top-level windows that are dialogs.
  function dialogs() {
    const tree = spawnSync("xwininfo", ["-root", "-children"], { encoding: "utf8" }).stdout ?? "";
    return [...tree.matchAll(/^\s+(0x[0-9a-f]+)/gm)]
      .map((match) => match[1])
      .filter((id) =>
        /_NET_WM_WINDOW_TYPE_DIALOG/.test(
          spawnSync("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"], { encoding: "utf8" }).stdout ?? "",
        ),
      );
  }

  // Runs the window whose back end cannot start: the reason goes to standard
  // error and into a dialog that waits for the user (here: stopped once seen).
  async function startShowingDialog(env) {
    const before = new Set(dialogs());
    // Mesa's shader cache, written under XDG_CACHE_HOME by threads that can
    // outlive the window's exit, would race the scratch folder's removal.
    const child = spawn(process.env.VARDELLE_BIN, [], {
      env: { ...process.env, MESA_SHADER_CACHE_DISABLE: "true", MESA_GLSL_CACHE_DISABLE: "true", ...env },
    });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const exited = new Promise((resolve) => child.on("exit", (status) => resolve(status)));
    let shown = false;
    for (let waited = 0; waited < 20_000 && !shown && child.exitCode === null; waited += 200) {
      await new Promise((resolve) => setTimeout(resolve, 200));
      shown = dialogs().some((id) => !before.has(id));
    }
    child.kill("SIGTERM");
    await exited;
    return { shown, stderr };
  }

  test("when the setup cannot create the data directory", async () => {
    const scratch = mkdtempSync(join(tmpdir(), "vardelle-setup-"));
    try {
      writeFileSync(join(scratch, "data"), "a file where the data directory's parent should be");
      const run = await startShowingDialog({ XDG_DATA_HOME: join(scratch, "data") });
      assert.ok(run.shown, run.stderr);
      assert.match(run.stderr, /^échec du démarrage de WebKitGTK : .*com\.calderwick\.vardelle/m);
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  });

  test("while another process holds the data folder", async () => {
    const scratch = mkdtempSync(join(tmpdir(), "vardelle-held-"));
    const folders = { XDG_DATA_HOME: join(scratch, "data"), XDG_CACHE_HOME: join(scratch, "cache") };
    // The headless driver holds the folder while it waits for its input.
    const holder = spawn(process.env.INVOKE_BIN, [], { env: { ...process.env, ...folders, TAVO_SECRETS: "memory" } });
    try {
      const answered = new Promise((resolve) => holder.stdout.once("data", resolve));
      holder.stdin.write('{"cmd": "list_profiles", "args": {}}\n');
      await answered;
      const run = await startShowingDialog(folders);
      assert.ok(run.shown, run.stderr);
      assert.match(
        run.stderr,
        /^échec du démarrage de WebKitGTK : Vardelle est déjà ouvert sur le dossier de données /m,
      );
    } finally {
      holder.stdin.end();
      await new Promise((resolve) => holder.on("exit", resolve));
      rmSync(scratch, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    }
  });
});
