// The processes the window tests start beside the window: the demo shop
// (tavo-fakeshop on loopback) and a keyring on the test's session bus.

import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";

const shopBin = process.env.FAKESHOP_BIN ?? join(dirname(process.env.VARDELLE_BIN ?? "."), "tavo-fakeshop");

// The promise's outcome, or a failure after `ms`; the timer never outlives it
// (a pending timer would keep the test process alive).
export function within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer after ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

export const exited = (child) => new Promise((resolve) => child.once("exit", (code) => resolve(code)));

// Ends a child we started, by its own handle, and waits until it has gone.
export async function stopChild(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const gone = exited(child);
  child.kill("SIGTERM");
  try {
    await within(gone, 5_000, "stop");
  } catch {
    child.kill("SIGKILL");
    await within(gone, 2_000, "kill").catch(() => {});
  }
}

// The shop prints one JSON line once it accepts connections. `seed` is the
// program's --seed: "demo", "empty" or a product count.
export async function startShop({ seed = "demo" } = {}) {
  assert.ok(existsSync(shopBin), `no shop program at ${shopBin} (build the tavo-fakeshop target)`);
  const child = spawn(shopBin, ["--listen", "127.0.0.1:0", "--seed", seed], { stdio: ["ignore", "pipe", "pipe"] });
  let errors = "";
  child.stderr.on("data", (chunk) => (errors += chunk));
  const lines = createInterface({ input: child.stdout });
  try {
    const first = await within(
      new Promise((resolve, reject) => {
        lines.once("line", resolve);
        child.once("exit", (code) => reject(new Error(`the shop stopped (${code}): ${errors}`)));
      }),
      15_000,
      "the shop's start",
    );
    return { child, info: JSON.parse(first), errors: () => errors };
  } catch (error) {
    lines.close();
    await stopChild(child);
    throw error;
  }
}

// The shop's control API: GET without a body, POST with one.
export async function shopControl(shop, route, body, timeoutMs = 10_000) {
  const response = await fetch(`${shop.info.control}/${route}`, {
    method: body === undefined ? "GET" : "POST",
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  assert.equal(response.status, 200, `${route}: ${response.status}`);
  return response.json();
}

// An unlocked keyring on the test's session bus, unless one answers already.
// With an empty password the daemon answers but opens no default keyring.
// A session bus of a test's own, so that no other test's keyring answers
// there; resolves with the daemon and its address.
export async function startBus(env) {
  const child = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    env,
    stdio: ["ignore", "pipe", "ignore"],
  });
  const lines = createInterface({ input: child.stdout });
  try {
    const address = await within(
      new Promise((resolve, reject) => {
        lines.once("line", resolve);
        child.once("exit", (code) => reject(new Error(`dbus-daemon stopped (${code})`)));
      }),
      10_000,
      "the session bus",
    );
    return { child, address: address.trim() };
  } catch (error) {
    await stopChild(child);
    throw error;
  } finally {
    lines.close();
  }
}

export async function startKeyring(env, password = "vardelle-smoke") {
  assert.ok(
    env.DBUS_SESSION_BUS_ADDRESS && !env.DBUS_SESSION_BUS_ADDRESS.startsWith("disabled:"),
    "needs a session bus: run under dbus-run-session",
  );
  const owner = spawnSync(
    "gdbus",
    [
      "call",
      "--session",
      "--dest",
      "org.freedesktop.DBus",
      "--object-path",
      "/org/freedesktop/DBus",
      "--method",
      "org.freedesktop.DBus.NameHasOwner",
      "org.freedesktop.secrets",
    ],
    { env, encoding: "utf8", timeout: 10_000 },
  );
  if (owner.stdout.includes("true")) return null;
  const child = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    env,
    stdio: ["pipe", "ignore", "ignore"],
  });
  // An empty password would create no default collection.
  child.stdin.end(password);
  // Waited for without blocking: the password still has to reach the daemon.
  const waiter = spawn("gdbus", ["wait", "--session", "--timeout", "10", "org.freedesktop.secrets"], {
    env,
    stdio: "ignore",
  });
  const status = await within(exited(waiter), 15_000, "gdbus wait").catch(() => "timeout");
  await stopChild(waiter);
  if (status !== 0) {
    await stopChild(child);
    throw new Error("no Secret Service on the test bus");
  }
  return child;
}

// Private folders: the window's profiles, cache and keyring are the test's
// alone. Resolves the scratch folder (the caller removes it) and the
// environment pointing into it.
export function privateFolders(prefix) {
  const scratch = mkdtempSync(join(tmpdir(), prefix));
  const env = { ...process.env };
  for (const [name, sub] of [
    ["HOME", "home"],
    ["XDG_DATA_HOME", "data"],
    ["XDG_CACHE_HOME", "cache"],
    ["XDG_CONFIG_HOME", "config"],
  ]) {
    env[name] = join(scratch, sub);
    mkdirSync(env[name], { recursive: true });
  }
  return { scratch, env };
}
