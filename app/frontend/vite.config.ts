/// <reference types="vitest/config" />
import { defineConfig } from "vite";

// JSX goes through esbuild's automatic runtime: the page needs no fast
// refresh, and the build stays free of plugins.
export default defineConfig({
  esbuild: { jsx: "automatic" },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    target: "es2022",
    // Every file is served from the executable's table: inlining assets as
    // data: URLs would only hide them from it.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    include: ["tests/unit/**/*.test.ts"],
    environment: "node",
  },
});
