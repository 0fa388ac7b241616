import { describe, expect, it } from "vitest";

import {
  dayFieldText,
  daysAgoDate,
  formatCustomerShortName,
  formatDayMonth,
  formatDecimal,
  formatHourMinute,
  formatInteger,
  formatMoney,
  formatShortDate,
  formatShortDateTime,
  parseDayField,
} from "../../src/format";

// The French locale groups digits with a narrow no-break space.
const NNBSP = "\u202f";

describe("numbers", () => {
  it.each([
    ["1234.5", `1${NNBSP}234,50`],
    [1234567.891, `1${NNBSP}234${NNBSP}567,89`],
    ["-0.5", "-0,50"],
    [0, "0,00"],
    ["12", "12,00"],
    ["", ""],
    [null, ""],
    ["abc", "abc"],
  ])("money %j reads %j", (value, text) => {
    expect(formatMoney(value)).toBe(text);
  });

  it.each([
    [12345, `12${NNBSP}345`],
    ["100000", `100${NNBSP}000`],
    [999, "999"],
  ])("whole number %j reads %j", (value, text) => {
    expect(formatInteger(value)).toBe(text);
  });

  it.each([
    ["19.6", 0, 2, "19,6"],
    ["2", 0, 2, "2"],
    ["1.2345", 3, 3, "1,235"],
  ])("decimal %j with %i to %i digits reads %j", (value, min, max, text) => {
    expect(formatDecimal(value, min, max)).toBe(text);
  });
});

describe("dates", () => {
  it.each([
    ["2024-03-07", "07/03/24"],
    ["2024-03-07 14:05:59", "07/03/24"],
    ["", "…"],
    [null, "…"],
    ["hier", "hier"],
  ])("short date %j reads %j", (value, text) => {
    expect(formatShortDate(value)).toBe(text);
  });

  it.each([
    ["2024-03-07 14:05:59", "07/03 14:05"],
    ["2024-12-31T23:59:00Z", "31/12 23:59"],
    ["2024-03-07", "2024-03-07"],
  ])("short date-time %j reads %j", (value, text) => {
    expect(formatShortDateTime(value)).toBe(text);
  });

  it.each([
    [90, Date.UTC(2025, 2, 31, 0, 30), "2024-12-31"],
    [0, Date.UTC(2025, 0, 1, 23, 59), "2025-01-01"],
    [7, Date.UTC(2024, 2, 5, 12), "2024-02-27"],
  ])("%i days before %i is %s", (days, now, text) => {
    expect(daysAgoDate(days, now)).toBe(text);
  });

  it.each([
    ["07/03/2024", "2024-03-07"],
    ["7/3/2024", "2024-03-07"],
    [" 29/02/2024 ", "2024-02-29"],
    ["", ""],
    ["   ", ""],
    ["29/02/2023", null],
    ["31/04/2024", null],
    ["03/07/24", null],
    ["2024-03-07", null],
    ["07/03/2024x", null],
  ])("day field %j is the day %j", (text, day) => {
    expect(parseDayField(text)).toBe(day);
  });

  it("shows a day as dd/mm/yyyy in its field, and no day as an empty field", () => {
    expect(dayFieldText("2024-03-07")).toBe("07/03/2024");
    expect(dayFieldText("")).toBe("");
    expect(parseDayField(dayFieldText("2026-12-25"))).toBe("2026-12-25");
  });

  it("writes a moment's day, month, hour and minute in local time with two digits each", () => {
    const seconds = new Date(2024, 2, 7, 9, 5).getTime() / 1000;
    expect(formatDayMonth(seconds)).toBe("07/03");
    expect(formatHourMinute(seconds)).toBe("09:05");
  });
});

describe("customer short name", () => {
  it.each([
    ["Marie", "Dupont", "Marie D."],
    ["Élodie", "Étienne", "Élodie É."],
    ["Jean", "", "Jean"],
    ["Jean", null, "Jean"],
    ["Ana", "𝒵eta", "Ana 𝒵."],
  ])("%s %s reads %s", (first, last, text) => {
    expect(formatCustomerShortName(first, last)).toBe(text);
  });
});
