import { describe, expect, test } from "vitest";

import type { GridRow } from "../../src/api/types";
import {
  actionTitle,
  buildEdits,
  bulkKindForColumn,
  cellText,
  copyText,
  fillDown,
  incrementSeries,
  parseClipboard,
  pasteValues,
  rangeStats,
  rangeValues,
} from "../../src/features/catalogue/cellActions";

function row(id: number, extra: Partial<GridRow> = {}): GridRow {
  return {
    id,
    reference: `R${id}`,
    name: `Produit ${id}`,
    category: "Tasses",
    price: `${id}.50`,
    priceTtc: "0",
    wholesalePrice: "0",
    margin: null,
    quantity: id,
    ean13: "",
    active: id % 2 === 0,
    imageId: 0,
    ...extra,
  };
}

const rows = new Map<number, GridRow>(Array.from({ length: 20 }, (_, i) => [i, row(100 + i)]));
const rowAt = (position: number) => rows.get(position);
const SHOWN = ["imageId", "id", "reference", "name", "category", "price", "margin", "quantity", "ean13", "active"];

describe("cell texts and copy", () => {
  test("flags are 1 and 0, nothing is empty", () => {
    expect(cellText(row(2), "active")).toBe("1");
    expect(cellText(row(3), "active")).toBe("0");
    expect(cellText(row(3), "margin")).toBe("");
    expect(cellText(undefined, "name")).toBe("");
  });

  test("copy joins cells by tabs and rows by line feeds", () => {
    const values = rangeValues({ x: 2, y: 0, width: 2, height: 2 }, SHOWN, rowAt);
    expect(copyText(values)).toBe("R100\tProduit 100\nR101\tProduit 101");
  });
});

describe("paste", () => {
  test.each<[string, string, string[][]]>([
    [
      "drops carriage returns and one final line feed",
      "a\tb\r\nc\td\r\n",
      [
        ["a", "b"],
        ["c", "d"],
      ],
    ],
    ["keeps an empty line before the last one", "a\n\n", [["a"], [""]]],
    ["a single value", "12,5", [["12,5"]]],
  ])("%s", (_, text, expected) => {
    expect(parseClipboard(text)).toEqual(expected);
  });

  test("one value onto five rows gives five edits", () => {
    const range = { x: 5, y: 2, width: 1, height: 5 };
    const edits = buildEdits(pasteValues([["9.90"]], range), range, SHOWN, rowAt);
    expect(edits).toEqual([102, 103, 104, 105, 106].map((id) => ({ id, column: "price", value: "9.90" })));
  });

  test("three lines onto one row write three rows from there", () => {
    const range = { x: 3, y: 4, width: 1, height: 1 };
    const edits = buildEdits(pasteValues([["a"], ["b"], ["c"]], range), range, SHOWN, rowAt);
    expect(edits).toEqual([
      { id: 104, column: "name", value: "a" },
      { id: 105, column: "name", value: "b" },
      { id: 106, column: "name", value: "c" },
    ]);
  });

  test.each(["margin", "category", "id", "imageId"])("no edit in the %s column", (column) => {
    const x = SHOWN.indexOf(column);
    expect(buildEdits([["1"], ["2"]], { x, y: 0 }, SHOWN, rowAt)).toEqual([]);
  });

  test("cells past the shown columns or without a product are dropped", () => {
    const edits = buildEdits([["5", "x", "y"]], { x: 8, y: 19 }, SHOWN, rowAt);
    expect(edits).toEqual([
      { id: 119, column: "ean13", value: "5" },
      { id: 119, column: "active", value: "x" },
    ]);
    expect(buildEdits([["a"], ["b"]], { x: 3, y: 19 }, SHOWN, rowAt)).toHaveLength(1);
  });
});

describe("fill and increment", () => {
  test("fill down repeats the first row per column", () => {
    expect(
      fillDown([
        ["a", "1"],
        ["b", "2"],
        ["", "3"],
      ]),
    ).toEqual([
      ["a", "1"],
      ["a", "1"],
      ["a", "1"],
    ]);
  });

  test.each<[string, string[], string[]]>([
    ["step from the first two rows", ["10", "12", "x", ""], ["10", "12", "14", "16"]],
    ["step 1 when the second is text", ["1.1", "abc", "", ""], ["1.1", "2.1", "3.1", "4.1"]],
    ["decimals without float noise", ["0.1", "0.2", "", ""], ["0.1", "0.2", "0.3", "0.4"]],
    ["negative steps", ["3", "1", "", ""], ["3", "1", "-1", "-3"]],
    ["six decimals at most", ["0.0000001", "", ""], ["0", "1", "2"]],
    ["text first value is copied", ["abc", "5", ""], ["abc", "abc", "abc"]],
    ["empty first value is copied", ["", "5", ""], ["", "", ""]],
  ])("%s", (_, column, expected) => {
    const result = incrementSeries(column.map((v) => [v]));
    expect(result.map((line) => line[0])).toEqual(expected);
  });

  test("columns are independent", () => {
    expect(
      incrementSeries([
        ["5", "a"],
        ["6", "b"],
        ["", ""],
      ]),
    ).toEqual([
      ["5", "a"],
      ["6", "a"],
      ["7", "a"],
    ]);
  });
});

describe("titles, dialogs and statistics", () => {
  test("titles name the first column", () => {
    expect(actionTitle("paste", "price")).toBe("Coller dans « Prix HT »");
    expect(actionTitle("fill", "ean13")).toBe("Recopier vers le bas « EAN13 »");
    expect(actionTitle("increment", "quantity")).toBe("Incrémenter « Stock »");
    expect(actionTitle("clear", "reference")).toBe("Effacer « Référence »");
  });

  test.each<[string, string | undefined]>([
    ["price", "price"],
    ["priceTtc", "price"],
    ["quantity", "stock"],
    ["active", "active"],
    ["wholesalePrice", "value"],
    ["name", "texts"],
    ["category", "categories"],
    ["margin", undefined],
  ])("editing the %s column opens %s", (column, kind) => {
    expect(bulkKindForColumn(column)).toBe(kind);
  });

  test("range statistics over the first column's loaded rows", () => {
    const stats = rangeStats({ x: 5, y: 18, width: 2, height: 4 }, "price", rowAt);
    expect(stats).toEqual({ cells: 8, numbers: { sum: 238, mean: 119, min: 118.5, max: 119.5 } });
    expect(rangeStats({ x: 1, y: 0, width: 1, height: 3 }, "id", rowAt)).toEqual({ cells: 3, numbers: null });
    expect(rangeStats({ x: 3, y: 0, width: 1, height: 3 }, "name", rowAt).numbers).toBeNull();
  });
});
