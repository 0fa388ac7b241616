import { describe, expect, test } from "vitest";

import {
  activeConditionCount,
  CATALOGUE_FIELDS,
  evaluateFilter,
  newCondition,
  normaliseFilter,
  operatorsFor,
  type AdvancedFilter,
  type FilterCondition,
  type FilterField,
} from "../../src/features/catalogue/filter";

const NOW = Date.UTC(2024, 2, 10, 12, 0, 0);

const record = {
  name: "Tasse Émaillée",
  reference: "TS-01",
  ean13: "",
  price: "12.50",
  margin: null,
  quantity: 0,
  active: true,
  hasImage: false,
  dateUpd: "2024-03-05 10:00:00",
  categories: [3, 7],
  status: "paid",
};

const FIELDS: FilterField[] = [...CATALOGUE_FIELDS, { field: "status", label: "État", kind: "choice" }];

function one(condition: FilterCondition): boolean {
  return evaluateFilter({ conditions: [condition], any: false }, record, FIELDS, NOW);
}

describe("advanced filter evaluation", () => {
  test.each<[string, FilterCondition, boolean]>([
    ["text contains, case-insensitive, trimmed value", { field: "name", op: "contains", value: "  émail " }, true],
    ["text does not contain", { field: "name", op: "notContains", value: "bol" }, true],
    ["text equals", { field: "reference", op: "equals", value: "ts-01" }, true],
    ["text differs", { field: "reference", op: "notEquals", value: "ts-01" }, false],
    ["text starts with", { field: "name", op: "startsWith", value: "tas" }, true],
    ["text empty", { field: "ean13", op: "empty", value: "" }, true],
    ["text not empty", { field: "ean13", op: "notEmpty", value: "" }, false],
    ["num with comma and blanks", { field: "price", op: "gte", value: " 1 2,5 " }, true],
    ["num strictly greater", { field: "price", op: "gt", value: "12,5" }, false],
    ["num equal to an integer", { field: "quantity", op: "eq", value: "0" }, true],
    ["num on a null field fails", { field: "margin", op: "lt", value: "100" }, false],
    ["num not a number fails", { field: "price", op: "ne", value: "abc" }, false],
    ["num empty on null", { field: "margin", op: "empty", value: "" }, true],
    ["num empty on a value", { field: "price", op: "empty", value: "" }, false],
    ["bool true", { field: "active", op: "is", value: "true" }, true],
    ["bool false", { field: "hasImage", op: "is", value: "false" }, true],
    ["date in the last 7 days", { field: "dateUpd", op: "lastDays", value: "7" }, true],
    ["date in the last 2 days", { field: "dateUpd", op: "lastDays", value: "2" }, false],
    ["date on or after", { field: "dateUpd", op: "after", value: "2024-03-05" }, true],
    ["date before the same day", { field: "dateUpd", op: "before", value: "2024-03-05" }, false],
    ["category list holds the id", { field: "categories", op: "in", value: "7" }, true],
    ["category list lacks the id", { field: "categories", op: "notIn", value: "7" }, false],
    ["choice by text", { field: "status", op: "in", value: "paid" }, true],
    ["choice negated", { field: "status", op: "notIn", value: "paid" }, false],
  ])("%s", (_, condition, expected) => {
    expect(one(condition)).toBe(expected);
  });

  test("a zero date never matches", () => {
    const zero = { dateUpd: "0000-00-00 00:00:00" };
    expect(
      evaluateFilter({ conditions: [{ field: "dateUpd", op: "before", value: "2030-01-01" }], any: false }, zero),
    ).toBe(false);
  });

  test("all or any of the conditions; blank ones are ignored", () => {
    const conditions: FilterCondition[] = [
      { field: "name", op: "contains", value: "tasse" },
      { field: "quantity", op: "gt", value: "5" },
      { field: "reference", op: "equals", value: "  " },
    ];
    expect(evaluateFilter({ conditions, any: false }, record, FIELDS, NOW)).toBe(false);
    expect(evaluateFilter({ conditions, any: true }, record, FIELDS, NOW)).toBe(true);
    expect(evaluateFilter({ conditions: [conditions[2]], any: false }, record, FIELDS, NOW)).toBe(true);
  });
});

describe("normal form", () => {
  test.each<[string, AdvancedFilter, AdvancedFilter]>([
    [
      "drops blank values but keeps value-less operators",
      {
        conditions: [
          { field: "name", op: "contains", value: " " },
          { field: "ean13", op: "empty", value: "" },
          { field: "price", op: "gt", value: "3" },
        ],
        any: true,
      },
      {
        conditions: [
          { field: "ean13", op: "empty", value: "" },
          { field: "price", op: "gt", value: "3" },
        ],
        any: true,
      },
    ],
    [
      "any only with two conditions left",
      {
        conditions: [
          { field: "price", op: "gt", value: "3" },
          { field: "name", op: "contains", value: "" },
        ],
        any: true,
      },
      { conditions: [{ field: "price", op: "gt", value: "3" }], any: false },
    ],
  ])("%s", (_, filter, expected) => {
    expect(normaliseFilter(filter)).toEqual(expected);
    expect(activeConditionCount(filter)).toBe(expected.conditions.length);
  });

  test("new conditions and operator lists", () => {
    const field = (name: string) => CATALOGUE_FIELDS.find((f) => f.field === name)!;
    expect(newCondition(field("active"))).toEqual({ field: "active", op: "is", value: "true" });
    expect(newCondition(field("dateUpd"))).toEqual({ field: "dateUpd", op: "lastDays", value: "" });
    expect(operatorsFor(field("margin")).map((o) => o.op)).toContain("empty");
    expect(operatorsFor(field("price")).map((o) => o.op)).not.toContain("empty");
  });
});
