// What every Chromium suite starts before its tests and stops after them: the
// page served on loopback and a browser. `onStart` receives `{ origin, browser }`
// once both are up.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";

import { buildTestPage } from "./harness-build.mjs";
import { launchBrowser, startServer } from "./mock-bridge.mjs";

const here = dirname(fileURLToPath(import.meta.url));

function serve(onStart, { prepare = async () => ({}), cleanUp = () => {}, locale } = {}) {
  let server;
  let browser;
  before(async () => {
    const { dist, manifest } = await prepare();
    let origin;
    ({ server, origin } = await startServer(dist, manifest));
    browser = await launchBrowser({ locale });
    await onStart({ origin, browser });
  });
  after(async () => {
    await browser?.close();
    server?.close();
    cleanUp();
  });
}

/** The built page (PAGE_DIST, PAGE_MANIFEST), in a browser set to `locale` (French by default). */
export function servePage(onStart, { locale } = {}) {
  serve(onStart, { locale });
}

/**
 * A component's own test page built with Vite into a scratch folder removed
 * after the suite: by default the bulk dialogs' page (apply-entry) with React's
 * development build, whose StrictMode runs every effect twice.
 */
export function serveTestPage(name, onStart, { root = join(here, "apply-entry"), development = true } = {}) {
  let scratch;
  serve(onStart, {
    prepare: async () => {
      scratch = mkdtempSync(join(tmpdir(), `vardelle-${name}-`));
      const dist = join(scratch, "dist");
      return { dist, manifest: await buildTestPage({ root, outDir: dist, development }) };
    },
    cleanUp: () => {
      if (scratch) rmSync(scratch, { recursive: true, force: true });
    },
  });
}
