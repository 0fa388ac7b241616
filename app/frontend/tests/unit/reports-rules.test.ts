import { describe, expect, test } from "vitest";

import {
  barPath,
  chartBars,
  chartPoints,
  chartScale,
  periodDays,
  presetPeriod,
  scaleLabel,
  shareText,
} from "../../src/features/reports/rules";

const line = (key: string, revenue: number) => ({ key, label: "", orders: 1, revenue });

describe("period presets", () => {
  const today = new Date(2026, 2, 14);
  test.each([
    ["month", "2026-03-01", "2026-03-14"],
    ["lastMonth", "2026-02-01", "2026-02-28"],
    ["30", "2026-02-13", "2026-03-14"],
    ["year", "2026-01-01", "2026-03-14"],
    ["lastYear", "2025-01-01", "2025-12-31"],
  ] as const)("%s is %s … %s", (key, from, to) => expect(presetPeriod(key, today)).toEqual({ from, to }));

  test("January's previous month is December of last year", () => {
    expect(presetPeriod("lastMonth", new Date(2026, 0, 5))).toEqual({ from: "2025-12-01", to: "2025-12-31" });
  });
});

describe("chart points", () => {
  test("62 days are drawn by day, a label every 6th slot from the first", () => {
    const period = { from: "2026-01-01", to: "2026-03-03" };
    expect(periodDays(period)).toBe(62);
    const points = chartPoints(period, [line("2026-01-02", 50)]);
    expect(points).toHaveLength(62);
    expect(points[1]).toEqual({ key: "2026-01-02", label: "02/01", revenue: 50 });
    const labelled = chartBars(points).flatMap((bar, index) => (bar.labelled ? [index] : []));
    expect(labelled).toEqual([0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60]);
  });

  test("63 days are drawn by month; a month without sales keeps its slot", () => {
    const points = chartPoints({ from: "2026-01-01", to: "2026-03-04" }, [
      line("2026-01-02", 50),
      line("2026-03-04", 5),
      line("2026-01-31", 1),
    ]);
    expect(points.map((p) => [p.key, p.revenue])).toEqual([
      ["2026-01", 51],
      ["2026-02", 0],
      ["2026-03", 5],
    ]);
    expect(points[0].label).toMatch(/^janv\.? 26$/u);
    const bars = chartBars(points);
    expect(bars[1].height).toBe(0);
  });

  test("all revenues at 0: the scale is 1 and bars are flat", () => {
    const points = chartPoints({ from: "2026-03-01", to: "2026-03-02" }, []);
    expect(chartScale(points)).toBe(1);
    expect(chartBars(points).every((bar) => bar.height === 0)).toBe(true);
  });
});

describe("bar geometry", () => {
  test("slots, widths bounded 2…28, heights on 190 and rounded tops", () => {
    const two = chartBars([
      { key: "a", label: "", revenue: 100 },
      { key: "b", label: "", revenue: 50 },
    ]);
    expect(two[0]).toMatchObject({ slotX: 28, slotWidth: 436, width: 28, x: 28 + 204, height: 190, radius: 4 });
    expect(two[1].height).toBe(95);
    const many = chartBars(
      Array.from({ length: 600 }, (_, i) => ({ key: String(i), label: "", revenue: i === 0 ? 1 : 0 })),
    );
    expect(many[0].width).toBe(2);
    expect(many[0].radius).toBe(1);
    expect(barPath({ ...two[1], radius: 4 }, 200)).toBe(
      `M${two[1].x},200V109Q${two[1].x},105 ${two[1].x + 4},105H${two[1].x + 24}Q${two[1].x + 28},105 ${two[1].x + 28},109V200Z`,
    );
  });

  test.each([
    [1, 0.5, "1"],
    [999, 1, "1 k"],
    [1400, 0.5, "1 k"],
    [900, 0.5, "450"],
    [25_000, 1, "25 k"],
  ])("scale %i × %d reads %s", (max, fraction, text) => expect(scaleLabel(max, fraction)).toBe(text));

  test.each([
    [25, 100, "25 %"],
    [1, 3, "33 %"],
    [5, 0, "—"],
  ])("share %d of %d", (revenue, total, text) => expect(shareText(revenue, total)).toBe(text));
});
