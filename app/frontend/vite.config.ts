/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from "vite";

// The style sheet of the first screen goes into the page document itself:
// the window paints as soon as the document, the first script and the fonts
// are in, without a request for the style sheet in between, and the font
// files are fetched from the head beside the script. Style sheets of the
// chunks loaded later stay files of their own.
function inlineEntryStyleSheets(): Plugin {
  const link = /<link rel="stylesheet"[^>]*? href="\/(assets\/[^"]+\.css)"[^>]*>/g;
  return {
    name: "vardelle-inline-entry-style-sheets",
    apply: "build",
    enforce: "post",
    generateBundle(_options, bundle) {
      for (const document of Object.values(bundle)) {
        if (document.type !== "asset" || !document.fileName.endsWith(".html")) continue;
        document.source = String(document.source).replace(link, (tag, fileName: string) => {
          const sheet = bundle[fileName];
          if (!sheet || sheet.type !== "asset") return tag;
          delete bundle[fileName];
          const css = String(sheet.source);
          const fonts = [...new Set(css.match(/\/assets\/[^)"']+\.woff2/g) ?? [])]
            .map((href) => `<link rel="preload" as="font" type="font/woff2" crossorigin href="${href}">`)
            .join("");
          // A "</style" inside the sheet would end the element early.
          return `${fonts}<style>${css.replaceAll("</style", "<\\/style")}</style>`;
        });
      }
    },
  };
}

// JSX goes through esbuild's automatic runtime: the page needs no fast
// refresh, and the build stays free of other plugins.
export default defineConfig({
  esbuild: { jsx: "automatic" },
  plugins: [inlineEntryStyleSheets()],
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
