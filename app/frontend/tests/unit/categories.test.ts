import { describe, expect, it } from "vitest";

import type { CategoryNode } from "../../src/api/types";
import { batchesOf50, treeOrder, visibleIds } from "../../src/features/categories/tree";
import { textOpOf } from "../../src/features/categories/TextsDialog";
import { categoryOptions } from "../../src/features/catalogue/query";

function node(
  id: number,
  parentId: number,
  name: string,
  depth: number,
  position: number,
  isRoot = false,
): CategoryNode {
  return { id, parentId, name, depth, active: true, isRoot, selected: 0, position, products: 0 };
}

const TREE = [
  node(1, 0, "Racine", 0, 0, true),
  node(2, 1, "Accueil", 1, 0, true),
  node(7, 2, "Vêtements", 2, 2),
  node(3, 2, "Maison", 2, 0),
  node(4, 3, "Cuisine", 3, 0),
  node(5, 2, "Jardin", 2, 1),
  node(6, 5, "Cuisine d'extérieur", 3, 0),
  node(8, 7, "T-shirts", 3, 0),
];

describe("category tree", () => {
  it("lists each category before its children, siblings by position", () => {
    expect(treeOrder(TREE).map((n) => n.id)).toEqual([2, 3, 4, 5, 6, 7, 8]);
    expect(categoryOptions(TREE).map((o) => o.label)).toEqual([
      "Maison",
      "\u00a0\u00a0Cuisine",
      "Jardin",
      "\u00a0\u00a0Cuisine d'extérieur",
      "Vêtements",
      "\u00a0\u00a0T-shirts",
    ]);
  });

  it("shows a match with its ancestors, not its siblings", () => {
    const shown = visibleIds(treeOrder(TREE), "  T-SHIRT ");
    expect([...shown].sort()).toEqual([2, 7, 8]);
    expect(visibleIds(TREE, "cuisine").has(5)).toBe(true);
    expect(visibleIds(TREE, "cuisine").has(7)).toBe(false);
    expect(visibleIds(TREE, " ").size).toBe(TREE.length);
  });

  it("survives a loop of parents", () => {
    const looped = [node(1, 0, "Racine", 0, 0, true), node(20, 21, "A", 2, 0), node(21, 20, "B", 2, 0)];
    expect(visibleIds(looped, "a").has(20)).toBe(true);
  });
});

describe("texts dialog", () => {
  it("counts batches of 50", () => {
    expect(batchesOf50(120)).toBe(3);
    expect(batchesOf50(0)).toBe(1);
    expect(batchesOf50(50)).toBe(1);
  });

  it("asks no preview without field, language or search text", () => {
    const base = {
      mode: "template" as const,
      fields: ["metaTitle" as const],
      langs: [1],
      templates: { name: "", descriptionShort: "", metaTitle: "{name}", metaDescription: "", linkRewrite: "" },
      search: "",
      replace: "",
      caseSensitive: false,
    };
    expect(textOpOf(base)?.templates).toEqual([["metaTitle", "{name}"]]);
    expect(textOpOf({ ...base, fields: [] })).toBeNull();
    expect(textOpOf({ ...base, langs: [] })).toBeNull();
    expect(textOpOf({ ...base, mode: "replace" })).toBeNull();
    expect(textOpOf({ ...base, mode: "replace", search: "a" })?.search).toBe("a");
  });
});
