import { describe, expect, test } from "vitest";

import { accountingPresets, dayMonthYear, rateLabel, roundedText } from "../../src/features/reports/accountingRules";

const dates = (today: Date) => accountingPresets(today).map(({ label, from, to }) => [label, from, to]);

describe("accounting presets", () => {
  test.each([
    [
      "15 May",
      new Date(2025, 4, 15),
      [
        ["Mois dernier", "2025-04-01", "2025-04-30"],
        ["Ce mois", "2025-05-01", "2025-05-15"],
        ["Trimestre dernier", "2025-01-01", "2025-03-31"],
        ["Ce trimestre", "2025-04-01", "2025-05-15"],
      ],
    ],
    [
      "10 January: both previous periods in the previous year",
      new Date(2025, 0, 10),
      [
        ["Mois dernier", "2024-12-01", "2024-12-31"],
        ["Ce mois", "2025-01-01", "2025-01-10"],
        ["Trimestre dernier", "2024-10-01", "2024-12-31"],
        ["Ce trimestre", "2025-01-01", "2025-01-10"],
      ],
    ],
    [
      "1 March of a leap year",
      new Date(2024, 2, 1),
      [
        ["Mois dernier", "2024-02-01", "2024-02-29"],
        ["Ce mois", "2024-03-01", "2024-03-01"],
        ["Trimestre dernier", "2023-10-01", "2023-12-31"],
        ["Ce trimestre", "2024-01-01", "2024-03-01"],
      ],
    ],
    [
      "31 December",
      new Date(2025, 11, 31),
      [
        ["Mois dernier", "2025-11-01", "2025-11-30"],
        ["Ce mois", "2025-12-01", "2025-12-31"],
        ["Trimestre dernier", "2025-07-01", "2025-09-30"],
        ["Ce trimestre", "2025-10-01", "2025-12-31"],
      ],
    ],
  ])("%s", (_, today, expected) => expect(dates(today)).toEqual(expected));
});

describe("accounting texts", () => {
  test.each([
    [1, "1 écart d'arrondi (≤ 0,05 €) soldé sur les comptes d'arrondi."],
    [2, "2 écarts d'arrondi (≤ 0,05 €) soldés sur les comptes d'arrondi."],
  ])("%d rounded gap(s)", (count, text) => expect(roundedText(count)).toBe(text));

  test("rates and dates", () => {
    expect(rateLabel("5.5")).toBe("5,5 %");
    expect(rateLabel("20")).toBe("20 %");
    expect(dayMonthYear("2025-01-05")).toBe("05/01/2025");
  });
});
