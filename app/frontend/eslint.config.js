// The page's lint rules: ESLint's and typescript-eslint's recommended sets,
// React's rules of hooks, and the import graph kept free of cycles and in
// layers. Formatting belongs to Prettier (.prettierrc.json).

import { readdirSync } from "node:fs";

import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import importX, { createNodeResolver } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// Bottom up: the window's bridge, texts and formats, page-wide state, the
// command client, the open shop's facts and shared pieces of look, then the
// features. A layer never imports one above it.
const BELOW_THE_CLIENT = ["src/bridge.ts", "src/errors.ts", "src/format", "src/state"];
const SHARED = [...BELOW_THE_CLIENT, "src/api", "src/shop", "src/ui"];
// The workspace assembles the features; no feature reaches back into it.
const FEATURES_BUT_WORKSPACE = readdirSync(new URL("src/features", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory() && entry.name !== "workspace")
  .map((entry) => `src/features/${entry.name}`);

export default defineConfig([
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks, "import-x": importX },
    languageOptions: { globals: globals.browser },
    // The page imports its own modules without extensions.
    settings: {
      "import-x/extensions": [".ts", ".tsx", ".js", ".mjs"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js", ".mjs"] })],
    },
    rules: {
      // A leading underscore names a parameter that a signature needs and the body does not use.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "import-x/no-cycle": "error",
      "import-x/no-restricted-paths": [
        "error",
        {
          zones: [
            { target: SHARED, from: "src/features", message: "Shared code does not depend on a feature." },
            // The protocol's data shapes (api/types.ts) are every layer's vocabulary; the client is not.
            {
              target: BELOW_THE_CLIENT,
              from: "src/api",
              except: ["./types.ts"],
              message: "This layer sits below the command client.",
            },
            { target: BELOW_THE_CLIENT, from: "src/shop", message: "This layer sits below the command client." },
            {
              target: "src/api",
              from: "src/shop",
              message: "The command client does not depend on the open shop's state.",
            },
            {
              target: FEATURES_BUT_WORKSPACE,
              from: "src/features/workspace",
              message: "The workspace assembles the features; they do not reach back into it.",
            },
          ],
        },
      ],
    },
  },
  {
    // The tests and configurations run under Node; the browser tests' page
    // functions run in the page.
    files: ["tests/**/*.{ts,tsx,mjs}", "*.config.{js,ts}"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
]);
