import { describe, expect, it } from "vitest";

import type { CategoryNode, RunReport } from "../../src/api/types";
import { CategoryIndex, dropZone, readCategoryTexts, reportWarning } from "../../src/features/categories/screenModel";

function node(id: number, parentId: number, name: string, position: number, isRoot = false): CategoryNode {
  return { id, parentId, name, depth: 0, active: true, isRoot, selected: 0, position, products: 0 };
}

// Racine › Accueil › {Maison › Cuisine, Jardin, Vêtements › T-shirts}
const INDEX = new CategoryIndex([
  node(1, 0, "Racine", 0, true),
  node(2, 1, "Accueil", 0, true),
  node(7, 2, "Vêtements", 2),
  node(3, 2, "Maison", 0),
  node(4, 3, "Cuisine", 0),
  node(5, 2, "Jardin", 1),
  node(8, 7, "T-shirts", 0),
]);
const byId = (id: number) => INDEX.byId.get(id)!;

describe("categories screen tree", () => {
  it("starts below the parentless node and lists expanded children by position", () => {
    expect(INDEX.rows(new Set([2])).map(({ node, level }) => [node.id, level])).toEqual([
      [2, 0],
      [3, 1],
      [5, 1],
      [7, 1],
    ]);
  });

  it("paths start below the parentless node and search leaves it out", () => {
    expect(INDEX.path(byId(4)).map((n) => n.name)).toEqual(["Accueil", "Maison"]);
    expect(INDEX.path(byId(2))).toEqual([]);
    expect(INDEX.search(" CUIS ").map((n) => n.id)).toEqual([4]);
    expect(INDEX.search("a").map((n) => n.id)).not.toContain(1);
  });

  it("a damaged tree ends the walk up", () => {
    const loop = new CategoryIndex([node(10, 11, "A", 0), node(11, 10, "B", 0)]);
    expect(loop.path(loop.byId.get(10)!).map((n) => n.id)).toEqual([11]);
  });

  it("drops: zones by height, before/after among siblings, inside last, nothing on its own subtree", () => {
    expect(dropZone(byId(5), 0.2)).toBe("before");
    expect(dropZone(byId(5), 0.5)).toBe("inside");
    expect(dropZone(byId(5), 0.8)).toBe("after");
    expect(dropZone(byId(2), 0.1)).toBe("inside");
    expect(INDEX.dropMove(7, 3, "before")).toEqual({ parentId: 2, position: 0 });
    expect(INDEX.dropMove(3, 7, "after")).toEqual({ parentId: 2, position: 2 });
    expect(INDEX.dropMove(3, 5, "inside")).toEqual({ parentId: 5, position: 0 });
    expect(INDEX.dropMove(7, 2, "inside")).toEqual({ parentId: 2, position: 2 });
    expect(INDEX.dropMove(7, 8, "inside")).toBeNull();
    expect(INDEX.dropMove(7, 7, "before")).toBeNull();
  });

  it("offers as new parents neither the category, its subtree nor its current parent", () => {
    expect(INDEX.parentChoices(byId(7)).map(({ node, level }) => [node.id, level])).toEqual([
      [3, 1],
      [4, 2],
      [5, 1],
    ]);
    expect(INDEX.rank(byId(3))).toEqual({ index: 0, count: 3 });
  });

  it("chooses the newest created child of that name under that parent", () => {
    const index = new CategoryIndex([
      node(2, 0, "Accueil", 0),
      node(20, 2, "Soldes", 0),
      node(21, 2, "Soldes", 1),
      node(30, 3, "Soldes", 0),
    ]);
    expect(index.created(2, "Soldes")?.id).toBe(21);
  });
});

describe("categories screen outcomes", () => {
  const report = (over: Partial<RunReport>): RunReport => ({
    ok: 1,
    conflicts: 0,
    errors: 0,
    notSent: 0,
    stopped: null,
    problems: [],
    ...over,
  });

  it("reads the apply report", () => {
    expect(reportWarning(report({}))).toBeNull();
    expect(
      reportWarning(report({ errors: 1, problems: [{ id: 1, status: "error", message: "refusé", current: null }] })),
    ).toBe("refusé");
    expect(
      reportWarning(report({ conflicts: 1, problems: [{ id: 1, status: "conflict", message: null, current: "x" }] })),
    ).toBe("Modifiée entre-temps sur la boutique : synchronisez puis réessayez.");
    expect(
      reportWarning(report({ errors: 1, problems: [{ id: 1, status: "error", message: null, current: null }] })),
    ).toBe("Refusé par la boutique.");
  });

  it("reads the module's texts defensively", () => {
    const texts = readCategoryTexts({
      languages: [{ id: 1, name: "Français" }],
      texts: { "1": { metaTitle: "T", name: "N" } },
      hasImage: true,
    });
    expect(texts.texts["1"]).toEqual({ metaTitle: "T", metaDescription: "", linkRewrite: "", description: "" });
    expect(texts.hasImage).toBe(true);
    expect(readCategoryTexts(null)).toEqual({ languages: [], texts: {}, hasImage: false });
  });
});
