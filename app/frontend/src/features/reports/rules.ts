// The reports' rules: period presets, the chart's points and geometry, and
// the share column.

import type { ReportLine } from "../../api/types";

export type PresetKey = "month" | "lastMonth" | "30" | "year" | "lastYear";

export interface Period {
  from: string;
  to: string;
}

/** A named period offered as one button. */
export interface PeriodPreset extends Period {
  label: string;
}

/** `date`'s day as YYYY-MM-DD in the local calendar. */
export function dayText(date: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `${String(date.getFullYear()).padStart(4, "0")}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

export const PRESETS: ReadonlyArray<{ key: PresetKey; label: string }> = [
  { key: "month", label: "Ce mois" },
  { key: "lastMonth", label: "Mois dernier" },
  { key: "30", label: "30 derniers jours" },
  { key: "year", label: "Cette année" },
  { key: "lastYear", label: "Année dernière" },
];

/** A preset's dates in the local calendar of `today`. */
export function presetPeriod(key: PresetKey, today: Date): Period {
  const y = today.getFullYear();
  const m = today.getMonth();
  switch (key) {
    case "month":
      return { from: dayText(new Date(y, m, 1)), to: dayText(today) };
    case "lastMonth":
      return { from: dayText(new Date(y, m - 1, 1)), to: dayText(new Date(y, m, 0)) };
    case "30":
      return { from: dayText(new Date(y, m, today.getDate() - 29)), to: dayText(today) };
    case "year":
      return { from: dayText(new Date(y, 0, 1)), to: dayText(today) };
    case "lastYear":
      return { from: dayText(new Date(y - 1, 0, 1)), to: dayText(new Date(y - 1, 11, 31)) };
  }
}

// Calendar arithmetic on YYYY-MM-DD texts, in UTC so that no clock change shifts a day.
const DAY_MS = 86_400_000;
const dayNumber = (text: string): number =>
  Date.UTC(+text.slice(0, 4), +text.slice(5, 7) - 1, +text.slice(8, 10)) / DAY_MS;

export function periodDays(period: Period): number {
  return dayNumber(period.to) - dayNumber(period.from) + 1;
}

export const MAX_DAILY_DAYS = 62;

export interface ChartPoint {
  key: string;
  label: string;
  revenue: number;
}

const shortMonth = new Intl.DateTimeFormat("fr-FR", { month: "short", timeZone: "UTC" });

export function chartPoints(period: Period, byDay: ReportLine[]): ChartPoint[] {
  const days = periodDays(period);
  if (days < 1) return [];
  if (days <= MAX_DAILY_DAYS) {
    const revenue = new Map(byDay.map((line) => [line.key, line.revenue]));
    return Array.from({ length: days }, (_, index) => {
      const key = new Date((dayNumber(period.from) + index) * DAY_MS).toISOString().slice(0, 10);
      return { key, label: `${key.slice(8, 10)}/${key.slice(5, 7)}`, revenue: revenue.get(key) ?? 0 };
    });
  }
  const points: ChartPoint[] = [];
  let year = +period.from.slice(0, 4);
  let month = +period.from.slice(5, 7);
  const endKey = period.to.slice(0, 7);
  for (;;) {
    const key = `${year}-${String(month).padStart(2, "0")}`;
    if (key > endKey) break;
    const label = `${shortMonth.format(new Date(Date.UTC(year, month - 1, 1)))} ${String(year).slice(2)}`;
    const revenue = byDay.filter((line) => line.key.startsWith(key)).reduce((sum, line) => sum + line.revenue, 0);
    points.push({ key, label, revenue });
    month += 1;
    if (month > 12) {
      month = 1;
      year += 1;
    }
  }
  return points;
}

export const CHART = { width: 900, plot: 200, labels: 20, left: 28, barMax: 190 } as const;

export interface Bar {
  x: number;
  width: number;
  height: number;
  radius: number;
  slotX: number;
  slotWidth: number;
  centre: number;
  labelled: boolean;
}

export function chartScale(points: ChartPoint[]): number {
  return Math.max(1, ...points.map((point) => point.revenue));
}

export function chartBars(points: ChartPoint[]): Bar[] {
  const max = chartScale(points);
  const slot = (CHART.width - CHART.left) / Math.max(1, points.length);
  const width = Math.min(28, Math.max(2, slot - 2));
  const every = Math.ceil(points.length / 12);
  return points.map((point, index) => {
    const slotX = CHART.left + index * slot;
    const height = (point.revenue / max) * CHART.barMax;
    return {
      x: slotX + (slot - width) / 2,
      width,
      height,
      radius: Math.min(4, width / 2, height),
      slotX,
      slotWidth: slot,
      centre: slotX + slot / 2,
      labelled: index % every === 0,
    };
  });
}

/** A guide line's label: thousands with " k" once they reach 1, else the rounded amount. */
export function scaleLabel(max: number, fraction: number): string {
  const value = max * fraction;
  const thousands = Math.round(value / 1000);
  return thousands >= 1 ? `${thousands} k` : String(Math.round(value));
}

/** A bar with its top corners rounded, from the base line up. */
export function barPath(bar: Bar, base: number): string {
  const { x, width: w, height: h, radius: r } = bar;
  const top = base - h;
  return `M${x},${base}V${top + r}Q${x},${top} ${x + r},${top}H${x + w - r}Q${x + w},${top} ${x + w},${top + r}V${base}Z`;
}

export function shareText(revenue: number, total: number): string {
  return total === 0 ? "—" : `${Math.round((100 * revenue) / total)} %`;
}
