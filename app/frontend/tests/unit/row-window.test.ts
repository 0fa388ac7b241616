import { describe, expect, it } from "vitest";

import { rowWindow } from "../../src/ui/rowWindow";

// Rows 20 px high, a view of 100 px (five rows), two rows drawn on either side.
const drawn = (viewTop: number, count: number, viewHeight = 100) => rowWindow(viewTop, viewHeight, 20, count, 2);

describe("rows drawn for a scroll offset", () => {
  it.each([
    ["at the top", 0, 1000, { first: 0, end: 7 }],
    ["on a row's edge", 200, 1000, { first: 8, end: 17 }],
    [
      "inside a row: the row cut by the view's top and the one cut by its bottom are drawn",
      210,
      1000,
      { first: 8, end: 18 },
    ],
    ["at the bottom: the last row is drawn", 19_900, 1000, { first: 993, end: 1000 }],
    ["scrolled past the rows", 50_000, 1000, { first: 1000, end: 1000 }],
    ["rows starting below the view's top", -40, 1000, { first: 0, end: 5 }],
    ["rows wholly below the view", -500, 1000, { first: 0, end: 2 }],
    ["fewer rows than the view holds", 0, 3, { first: 0, end: 3 }],
    ["a single row", 0, 1, { first: 0, end: 1 }],
    ["no rows", 0, 0, { first: 0, end: 0 }],
  ])("%s", (_case, viewTop, count, expected) => {
    expect(drawn(viewTop, count)).toEqual(expected);
  });

  it("draws the first rows while the view has no height or rows no measured height", () => {
    expect(drawn(0, 1000, 0)).toEqual({ first: 0, end: 2 });
    expect(rowWindow(0, 330, 0, 1000, 0)).toEqual({ first: 0, end: 10 });
  });

  it("covers the whole view at every offset, whatever the row height", () => {
    for (const height of [17, 33, 40.5]) {
      for (let top = 0; top < 5000; top += 37) {
        const { first, end } = rowWindow(top, 700, height, 500, 0);
        expect(first * height).toBeLessThanOrEqual(top);
        expect(Math.min(end * height, 500 * height)).toBeGreaterThanOrEqual(Math.min(top + 700, 500 * height));
      }
    }
  });
});
