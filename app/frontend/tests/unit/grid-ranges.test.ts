import { describe, expect, test } from "vitest";

import type { CategoryNode } from "../../src/api/types";
import {
  cellMenuHeading,
  clampMenu,
  CELL_MENU_REACH,
  columnMenuPlace,
  rowMenuHeading,
  ROW_MENU_REACH,
} from "../../src/features/catalogue/menus";
import { buildQuery, categoryOptions } from "../../src/features/catalogue/query";
import { fetchWindow, mergeRanges, positionsToRanges } from "../../src/features/catalogue/ranges";

describe("row ranges", () => {
  test.each<[string, number[], [number, number][]]>([
    ["nothing", [], []],
    ["one row", [4], [[4, 5]]],
    [
      "consecutive rows form one range",
      [3, 1, 2, 7, 8, 10],
      [
        [1, 4],
        [7, 9],
        [10, 11],
      ],
    ],
    ["repeats are harmless", [5, 5, 6], [[5, 7]]],
  ])("%s", (_, positions, expected) => {
    expect(positionsToRanges(positions)).toEqual(expected);
  });

  test("a selection of 100,000 rows is one range", () => {
    const all = Array.from({ length: 100_000 }, (_, i) => i);
    expect(positionsToRanges(all)).toEqual([[0, 100_000]]);
  });

  test("merging joins overlapping and touching ranges and drops empty ones", () => {
    expect(
      mergeRanges([
        [10, 12],
        [0, 2],
        [2, 4],
        [11, 15],
        [20, 20],
        [8, 5],
      ]),
    ).toEqual([
      [0, 4],
      [10, 15],
    ]);
  });

  test.each<[number, number, { offset: number; limit: number }]>([
    [0, 26, { offset: 0, limit: 146 }],
    [30, 26, { offset: 0, limit: 146 }],
    [5000, 26, { offset: 4940, limit: 146 }],
  ])("region from row %i, %i rows high", (first, height, expected) => {
    expect(fetchWindow(first, height)).toEqual(expected);
  });
});

describe("menus", () => {
  const win = { width: 1440, height: 900 };
  test.each<[string, [number, number], typeof CELL_MENU_REACH, { left: number; top: number }]>([
    ["cell menu inside", [100, 200], CELL_MENU_REACH, { left: 100, top: 200 }],
    ["cell menu near the bottom right", [1400, 880], CELL_MENU_REACH, { left: 1080, top: 440 }],
    ["row menu near the right", [1000, 600], ROW_MENU_REACH, { left: 620, top: 480 }],
    ["never above or left of 8 px", [2, 3], CELL_MENU_REACH, { left: 8, top: 8 }],
  ])("%s", (_, [x, y], reach, expected) => {
    expect(clampMenu(x, y, win, reach)).toEqual(expected);
  });

  test("a tiny window still keeps 8 px", () => {
    expect(clampMenu(500, 500, { width: 300, height: 300 }, ROW_MENU_REACH)).toEqual({ left: 8, top: 8 });
  });

  test("column menu hangs under its button", () => {
    expect(columnMenuPlace({ right: 900, bottom: 120 })).toEqual({ left: 660, top: 124 });
  });

  test("headings", () => {
    const shown = ["imageId", "id", "reference", "name", "price"];
    expect(cellMenuHeading({ x: 3, y: 9, width: 1, height: 1 }, shown)).toBe("1 cellule · Nom, lignes 10 à 10");
    expect(cellMenuHeading({ x: 2, y: 0, width: 3, height: 4 }, shown)).toBe(
      "12 cellules · Référence → Prix HT, lignes 1 à 4",
    );
    expect(rowMenuHeading(null)).toBe("…");
    expect(rowMenuHeading(1)).toBe("1 ligne sélectionnée");
    expect(rowMenuHeading(3)).toBe("3 lignes sélectionnées");
    expect(rowMenuHeading(8334)).toBe("8\u202f334 lignes sélectionnées");
    expect(cellMenuHeading({ x: 3, y: 999, width: 2, height: 1500 }, shown)).toBe(
      "3\u202f000 cellules · Nom → Prix HT, lignes 1\u202f000 à 2\u202f499",
    );
  });
});

describe("query and categories", () => {
  test("the query trims the search and sends the conditions as edited", () => {
    const query = buildQuery({
      search: "  tasse ",
      active: true,
      quick: "noEan",
      category: 5,
      adv: { conditions: [{ field: "name", op: "contains", value: "" }], any: true },
      sort: { col: "price", desc: true },
    });
    expect(query).toEqual({
      search: "tasse",
      active: true,
      quick: "noEan",
      category: 5,
      conditions: [{ field: "name", op: "contains", value: "" }],
      any: true,
      sort: "price",
      desc: true,
      offset: 0,
      limit: 0,
    });
  });

  test("categories in tree order, below the top node, without roots, indented past depth 2", () => {
    const node = (
      id: number,
      parentId: number,
      depth: number,
      position: number,
      name: string,
      isRoot = false,
    ): CategoryNode => ({
      id,
      parentId,
      name,
      depth,
      position,
      isRoot,
      active: true,
      selected: 0,
      products: 0,
    });
    const nodes = [
      node(1, 0, 0, 0, "Racine", true),
      node(2, 1, 1, 0, "Accueil", true),
      node(5, 2, 2, 1, "Vaisselle"),
      node(3, 2, 2, 0, "Déco"),
      node(6, 5, 3, 0, "Tasses"),
      node(7, 6, 4, 0, "Mugs <b>"),
    ];
    expect(categoryOptions(nodes).map((c) => [c.id, c.label])).toEqual([
      [3, "Déco"],
      [5, "Vaisselle"],
      [6, "\u00a0\u00a0Tasses"],
      [7, "\u00a0\u00a0\u00a0\u00a0Mugs <b>"],
    ]);
  });
});
