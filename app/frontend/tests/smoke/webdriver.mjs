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
  static async start() {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      stdio: ["ignore", "pipe", "pipe"],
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

  // Ends the driver and waits (at most 5 s) until it has gone.
  async stop() {
    if (this.child.exitCode !== null) return;
    const gone = new Promise((resolve) => this.child.once("exit", resolve));
    this.child.kill("SIGTERM");
    await Promise.race([gone, sleep(5_000)]);
  }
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
