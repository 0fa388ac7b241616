// How long a large answer takes to reach the page through the real window's
// message channel, and how long it holds the window's own thread, beside the
// page's floor measured in the same run: parsing the same text in the page.
// Also the window's memory before, at its peak and once settled.
//
// Environment: HARNESS_BIN (the window with a scripted back end, whose
// "large" command answers a text of the size asked and "stall" the longest
// time its thread went without ticking). Run under a display (Xvfb).
//   node app/frontend/tests/bench/channel.bench.mjs [RUNS]

import { Driver, Session } from "../smoke/webdriver.mjs";
import { memoryMiB, processOf, webProcessOf } from "./memory.mjs";

const runs = Number(process.argv[2] ?? 5);
const sizesMiB = [1, 13, 52];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One answer of `bytes` bytes: the page's time from the call to the parsed
// value, the page's own parse of the same text, and the longest gap between
// the page's animation frames meanwhile.
const ROUND_TRIP = `
  const [bytes, done] = arguments;
  let longestFrameGap = 0;
  let last = performance.now();
  let watching = true;
  const frame = (now) => {
    longestFrameGap = Math.max(longestFrameGap, now - last);
    last = now;
    if (watching) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const started = performance.now();
  window.__TAVO_IPC__.invoke('large', { bytes }).then((value) => {
    const pageMs = performance.now() - started;
    watching = false;
    const text = JSON.stringify(value);
    const parseStarted = performance.now();
    JSON.parse(text);
    done({ pageMs, parseMs: performance.now() - parseStarted, longestFrameGap });
  }, (e) => done({ error: String(e) }));`;

const driver = await Driver.start();
let session;
try {
  session = await Session.open(driver, process.env.HARNESS_BIN);
  await session.waitFor("return document.readyState === 'complete'");
  // A slow build (sanitizers) or a busy machine takes long over 52 MiB.
  const timeoutMs = 300_000;
  await session.call("POST", "/timeouts", { script: timeoutMs });
  await sleep(1_000);
  const pids = { window: processOf(process.env.HARNESS_BIN) };
  pids.web = webProcessOf(pids.window);
  const processes = Object.entries(pids).filter(([, pid]) => pid !== null);
  const before = Object.fromEntries(processes.map(([name, pid]) => [name, memoryMiB(pid)]));
  await session.executeAsync("arguments[0](null)", []);
  for (const size of sizesMiB) {
    const figures = [];
    for (let run = 0; run < runs; run += 1) {
      await session.executeAsync("const done = arguments[0]; window.__TAVO_IPC__.invoke('stall', {}).then(done)", []);
      const trip = await session.executeAsync(ROUND_TRIP, [size << 20], timeoutMs);
      if (trip.error) throw new Error(trip.error);
      const held = await session.executeAsync(
        "const done = arguments[0]; window.__TAVO_IPC__.invoke('stall', {}).then(done)",
        [],
      );
      figures.push({ ...trip, held });
    }
    const pick = (key) => median(figures.map((f) => f[key])).toFixed(1);
    console.log(
      `answer of ${size} MiB: page ${pick("pageMs")} ms (floor, the page's parse of the same text: ${pick("parseMs")} ms); ` +
        `window thread held at most ${pick("held")} ms; longest gap between page frames ${pick("longestFrameGap")} ms`,
    );
  }
  const peak = Object.fromEntries(processes.map(([name, pid]) => [name, memoryMiB(pid, "VmHWM")]));
  await sleep(15_000);
  for (const [name, pid] of processes) {
    const settled = memoryMiB(pid);
    console.log(
      `${name} process memory: ${before[name].toFixed(0)} MiB before, peak ${peak[name].toFixed(0)} MiB, ` +
        `${settled.toFixed(0)} MiB 15 s after the last answer (${(settled - before[name]).toFixed(0)} MiB above before)`,
    );
  }
} finally {
  await session?.close();
  await driver.stop();
}
