// A minimal WebDriver client for WebKitWebDriver: every call has a timeout,
// so a driver or window that stops answering fails the test instead of
// hanging it.

import { spawn } from "node:child_process";
import { createServer } from "node:net";

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class Driver {
  // `env`, when given, is the whole environment of the driver and so of the
  // window it starts (the browser options carry no environment).
  static async start({ env = process.env } = {}) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      stdio: ["ignore", "pipe", "pipe"],
      env,
    });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    const deadline = Date.now() + 10_000;
    while (Date.now() < deadline) {
      try {
        const status = await driver.request("GET", "/status", undefined, 1_000);
        if (status) return driver;
      } catch {
        await sleep(100);
      }
    }
    await driver.stop();
    throw new Error("WebKitWebDriver did not start");
  }

  constructor(child, base) {
    this.child = child;
    this.base = base;
    this.output = "";
    child.stdout.on("data", (chunk) => (this.output += chunk));
    child.stderr.on("data", (chunk) => (this.output += chunk));
  }

  async request(method, path, body, timeoutMs = 15_000) {
    const response = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value ?? answer)}`);
    return answer.value;
  }

  // Ends the driver and waits (at most 5 s) until it has gone; the timer is
  // cleared, so it does not keep the test process alive.
  async stop() {
    if (this.child.exitCode !== null) return;
    let timer;
    const gone = new Promise((resolve) => this.child.once("exit", resolve));
    this.child.kill("SIGTERM");
    await Promise.race([gone, new Promise((resolve) => (timer = setTimeout(resolve, 5_000)))]);
    clearTimeout(timer);
  }
}

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export function elementId(element) {
  return element[ELEMENT];
}

export class Session {
  static async open(driver, binary, args = ["--automation"]) {
    const value = await driver.request(
      "POST",
      "/session",
      { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } } },
      30_000,
    );
    return new Session(driver, value.sessionId);
  }

  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  call(method, path, body, timeoutMs) {
    return this.driver.request(method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  execute(script, args = []) {
    return this.call("POST", "/execute/sync", { script, args });
  }

  // `script` receives its arguments, then `done` as the last one.
  executeAsync(script, args = [], timeoutMs = 15_000) {
    return this.call("POST", "/execute/async", { script, args }, timeoutMs);
  }

  // The first element matching a CSS selector, or an XPath when it starts
  // with "/" or "(": a reference for the element calls below.
  async find(selector) {
    const using = /^[/(]/.test(selector) ? "xpath" : "css selector";
    return this.call("POST", "/element", { using, value: selector });
  }

  // Waits until the element exists, is shown and is enabled, then clicks it.
  async click(selector, timeoutMs = 20_000) {
    const element = await this.waitForElement(selector, timeoutMs);
    await this.call("POST", `/element/${elementId(element)}/click`, {});
  }

  // Replaces the text of a field, typed as a user would.
  async type(selector, text, timeoutMs = 20_000) {
    const element = await this.waitForElement(selector, timeoutMs);
    await this.call("POST", `/element/${elementId(element)}/clear`, {});
    await this.call("POST", `/element/${elementId(element)}/value`, { text });
  }

  async waitForElement(selector, timeoutMs = 20_000) {
    const deadline = Date.now() + timeoutMs;
    let last;
    while (Date.now() < deadline) {
      try {
        const element = await this.find(selector);
        const id = elementId(element);
        const shown = await this.call("GET", `/element/${id}/displayed`);
        const enabled = await this.call("GET", `/element/${id}/enabled`);
        if (shown && enabled) return element;
        last = `shown ${shown}, enabled ${enabled}`;
      } catch (error) {
        last = error;
      }
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${selector} (last: ${last})`);
  }

  // W3C input actions (keys, pointer), then releases whatever they held.
  async actions(sources) {
    try {
      await this.call("POST", "/actions", { actions: sources });
    } finally {
      await this.call("DELETE", "/actions").catch(() => {});
    }
  }

  async waitFor(script, timeoutMs = 20_000) {
    const deadline = Date.now() + timeoutMs;
    let last;
    while (Date.now() < deadline) {
      try {
        last = await this.execute(script);
        if (last) return last;
      } catch (error) {
        last = error;
      }
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${script} (last: ${last})`);
  }

  // The window's page as PNG (base64). WebKitGTK 2.50 takes it through
  // accelerated compositing: with WEBKIT_DISABLE_COMPOSITING_MODE or
  // WEBKIT_DISABLE_DMABUF_RENDERER set, the page hangs here.
  screenshot() {
    return this.call("GET", "/screenshot", undefined, 20_000);
  }

  async close() {
    try {
      await this.call("DELETE", "", undefined, 10_000);
    } catch {
      // The window may already be gone.
    }
  }
}

// Texts of the page, read through the driver.
export const textOf = (css) => `const e = document.querySelector(${JSON.stringify(css)}); return e && e.textContent`;
// A labelled field and a button by their French texts, as XPath.
export const field = (label) => `//label[span[@class='field-label' and normalize-space()='${label}']]//input`;
export const button = (text) => `//button[normalize-space()='${text}']`;

// On the catalogue: a click in the grid's first row gives it the focus, then
// Ctrl+A selects every row of the filter.
export async function selectAllInGrid(session, timeoutMs = 20_000) {
  // The grid draws its canvas once it has measured its room.
  const box = await session.waitFor(
    `const c = document.querySelector(".grid-wrap canvas"); const r = c && c.getBoundingClientRect();
     return r && r.width > 0 && r.height > 0 && [r.left, r.top, r.width]`,
    timeoutMs,
  );
  // A cell of the first row (under the 34 px header) takes the focus.
  const [x, y] = [Math.round(box[0] + Math.min(300, box[2] / 2)), Math.round(box[1] + 34 + 17)];
  await session.actions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", origin: "viewport", x, y },
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
  // The grid takes the focus a frame after the click: keys sent before go to the page.
  await session.waitFor(`return document.activeElement?.closest(".grid-wrap") !== null`);
  await session.actions([
    {
      type: "key",
      id: "keyboard",
      actions: [
        { type: "keyDown", value: "\uE009" },
        { type: "keyDown", value: "a" },
        { type: "keyUp", value: "a" },
        { type: "keyUp", value: "\uE009" },
      ],
    },
  ]);
}

// On the empty profiles screen: a webservice profile for the shop (`url`,
// `webserviceKey`), tested until the window finds the connection usable.
export async function testWebserviceProfile(session, { url, webserviceKey }) {
  await session.waitFor(`return document.body.innerText.includes("Aucune boutique enregistrée.")`);
  await session.click(`//button[@role='radio' and contains(., 'Webservice')]`);
  await session.waitFor(
    `return document.querySelector("[role=radio][aria-checked=true]")?.textContent.includes("Webservice")`,
  );
  await session.type(field("URL de la boutique"), url);
  await session.type(field("Clé Webservice"), webserviceKey);
  await session.type(field("Nom du profil"), "Boutique démo");
  await session.type(field("Nom de ce poste"), "Poste test");
  // Plain http:// is allowed only for a development shop.
  await session.click(`//label[contains(., 'Boutique de développement')]/input`);
  await session.click(button("Tester la connexion"));
  const verdict = await session.waitFor(textOf("[data-testid=report] .badge"), 30_000);
  if (verdict !== "Connexion utilisable") {
    throw new Error(`connection test: ${verdict} · ${await session.execute(textOf("[data-testid=report]"))}`);
  }
}
