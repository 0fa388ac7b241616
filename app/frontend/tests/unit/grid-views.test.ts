import { describe, expect, test } from "vitest";

import {
  COLUMNS,
  defaultLayout,
  mergeLayout,
  moveShownColumn,
  resizeColumn,
  setColumnHidden,
  type ColumnLayout,
} from "../../src/features/catalogue/columns";
import {
  BUILT_IN_VIEWS,
  canSaveAs,
  deleteView,
  parseSavedViews,
  savedViewsText,
  saveView,
  viewDiffers,
  type ViewState,
} from "../../src/features/catalogue/views";

const base: ViewState = {
  search: "",
  active: null,
  quick: null,
  category: null,
  sort: { col: "id", desc: false },
  adv: { conditions: [], any: false },
};
const ALL = BUILT_IN_VIEWS[0];

describe("view differences", () => {
  test.each<[string, Partial<ViewState>, boolean]>([
    ["same state", {}, false],
    ["search compared as typed", { search: " " }, true],
    ["active flag", { active: true }, true],
    ["quick filter", { quick: "noEan" }, true],
    ["category", { category: 4 }, true],
    ["sort direction", { sort: { col: "id", desc: true } }, true],
    [
      "an empty-valued condition counts as none",
      { adv: { conditions: [{ field: "name", op: "contains", value: "" }], any: false } },
      false,
    ],
    ["a real condition", { adv: { conditions: [{ field: "name", op: "contains", value: "x" }], any: false } }, true],
  ])("%s", (_, change, differs) => {
    expect(viewDiffers({ ...base, ...change }, defaultLayout(), ALL)).toBe(differs);
  });

  test("the column layout counts only for views that have one", () => {
    const narrow = resizeColumn(defaultLayout(), "name", 200);
    expect(viewDiffers(base, narrow, ALL)).toBe(false);
    const saved = saveView([], "Mes tasses", base, defaultLayout())[0];
    expect(viewDiffers(base, narrow, saved)).toBe(true);
    expect(viewDiffers(base, defaultLayout(), saved)).toBe(false);
  });
});

describe("saving views", () => {
  test("same name replaces and goes last; filters stored normalised", () => {
    const state: ViewState = {
      ...base,
      search: "tasse ",
      adv: {
        conditions: [
          { field: "name", op: "contains", value: "" },
          { field: "price", op: "gt", value: "3" },
        ],
        any: true,
      },
    };
    let views = saveView([], "A", base, defaultLayout());
    views = saveView(views, "B", base, defaultLayout());
    views = saveView(views, "A", state, defaultLayout());
    expect(views.map((v) => v.name)).toEqual(["B", "A"]);
    expect(views[1].search).toBe("tasse ");
    expect(views[1].adv).toEqual({ conditions: [{ field: "price", op: "gt", value: "3" }], any: false });
    expect(deleteView(views, "B").map((v) => v.name)).toEqual(["A"]);
  });

  test.each([
    ["", false],
    ["   ", false],
    ["Stock à zéro", false],
    ["Promo été", true],
  ])("the name %j may be saved: %s", (name, allowed) => {
    expect(canSaveAs(name)).toBe(allowed);
  });

  test("the stored document reads back", () => {
    const views = saveView([], "V", { ...base, category: 7 }, defaultLayout());
    const text = savedViewsText({ views, cols: defaultLayout() });
    expect(parseSavedViews(text)).toEqual({ views, cols: defaultLayout() });
  });

  test.each([null, "not json", "[1,2]", '{"views": 3, "cols": "x"}'])(
    "an unreadable document %j counts as empty",
    (text) => {
      expect(parseSavedViews(text)).toEqual({ views: [], cols: defaultLayout() });
    },
  );

  test("stored views named like a built-in one, or without a name, are dropped", () => {
    const parsed = parseSavedViews(
      JSON.stringify({ views: [{ name: "Sans EAN" }, { search: "x" }, { name: "Ok", quick: "bogus" }] }),
    );
    expect(parsed.views.map((v) => [v.name, v.quick])).toEqual([["Ok", null]]);
  });
});

describe("column layout", () => {
  test("a stored layout keeps its order, drops unknown columns and gets the missing ones appended", () => {
    const stored = [
      { id: "name", width: 300.4, hidden: true },
      { id: "bogus", width: 10 },
      { id: "id", width: 60 },
    ];
    const merged = mergeLayout(stored);
    expect(merged.slice(0, 2)).toEqual([
      { id: "name", width: 300, hidden: true },
      { id: "id", width: 60 },
    ]);
    expect(merged.map((e) => e.id)).toEqual([
      "name",
      "id",
      ...COLUMNS.map((c) => c.id).filter((id) => id !== "name" && id !== "id"),
    ]);
    expect(merged.find((e) => e.id === "ean13")).toEqual({ id: "ean13", width: 135 });
  });

  test("hiding the last shown column is refused", () => {
    let layout: ColumnLayout | null = defaultLayout();
    for (const c of COLUMNS.slice(1)) layout = setColumnHidden(layout!, c.id, true);
    expect(layout!.filter((e) => !e.hidden).map((e) => e.id)).toEqual(["imageId"]);
    expect(setColumnHidden(layout!, "imageId", true)).toBeNull();
    expect(
      setColumnHidden(layout!, "name", false)!
        .filter((e) => !e.hidden)
        .map((e) => e.id),
    ).toEqual(["imageId", "name"]);
  });

  test("moving a shown column leaves hidden columns in their places", () => {
    const layout: ColumnLayout = [
      { id: "a", width: 1 },
      { id: "b", width: 1, hidden: true },
      { id: "c", width: 1 },
      { id: "d", width: 1 },
    ];
    expect(moveShownColumn(layout, 2, 0).map((e) => e.id)).toEqual(["d", "b", "a", "c"]);
    expect(moveShownColumn(layout, 0, 1).map((e) => e.id)).toEqual(["c", "b", "a", "d"]);
    expect(moveShownColumn(layout, 0, 9)).toBe(layout);
  });

  test("widths are whole pixels", () => {
    expect(resizeColumn(defaultLayout(), "name", 123.6).find((e) => e.id === "name")!.width).toBe(124);
  });
});
