// Builds one component's test page (an index.html and its entry beside it)
// with Vite, and writes the manifest the loopback server of mock-bridge.mjs
// reads: the window's content security policy and the files with their types.

import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { extname, join, relative } from "node:path";

import { build } from "vite";

// The window's policy without the hash of its own inline script, for a run
// outside scripts/test-page.sh (which passes the real one in PAGE_MANIFEST).
const FALLBACK_POLICY =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; " +
  "img-src 'self' data: tavo-thumb: http://tavo-thumb.localhost; script-src 'self'";

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".svg": "image/svg+xml",
};

function listFiles(dir) {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => "/" + relative(dir, join(entry.parentPath, entry.name)));
}

// `development`: React's development build, whose StrictMode runs every
// effect twice and reports misuse on the console, which the tests count.
// Returns the manifest's path.
export async function buildTestPage({ root, outDir, development = false }) {
  await build({
    root,
    configFile: false,
    logLevel: "warn",
    ...(development ? { mode: "development", define: { "process.env.NODE_ENV": JSON.stringify("development") } } : {}),
    esbuild: { jsx: "automatic" },
    build: {
      outDir,
      emptyOutDir: true,
      target: "es2022",
      assetsInlineLimit: 0,
      modulePreload: { polyfill: false },
    },
  });
  const policy = process.env.PAGE_MANIFEST
    ? JSON.parse(readFileSync(process.env.PAGE_MANIFEST, "utf8")).policies["/index.html"]
    : FALLBACK_POLICY;
  const files = listFiles(outDir).map((path) => ({ path, type: TYPES[extname(path)] ?? "application/octet-stream" }));
  const manifest = join(outDir, "..", `${Date.now()}-manifest.json`);
  writeFileSync(manifest, JSON.stringify({ policies: { "/index.html": policy }, files }));
  return manifest;
}
