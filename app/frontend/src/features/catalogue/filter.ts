// The advanced filter: its fields and operators, its normal form (what is
// counted, stored in views and compared), and its evaluation on a record for
// screens that filter locally.

import { daysAgoDate } from "../../format";

export type FieldKind = "text" | "num" | "bool" | "date" | "cat" | "choice";

export interface ChoiceValue {
  value: string;
  label: string;
}

export interface FilterField {
  field: string;
  label: string;
  kind: FieldKind;
}

export interface FilterCondition {
  field: string;
  op: string;
  value: string;
}

export interface AdvancedFilter {
  conditions: FilterCondition[];
  /** false: every condition must hold; true: at least one. */
  any: boolean;
}

export interface FilterOperator {
  op: string;
  label: string;
  /** The operator takes no value. */
  bare?: boolean;
}

export const EMPTY_FILTER: AdvancedFilter = { conditions: [], any: false };

export const CATALOGUE_FIELDS: readonly FilterField[] = [
  { field: "name", label: "Nom", kind: "text" },
  { field: "reference", label: "Référence", kind: "text" },
  { field: "ean13", label: "EAN13", kind: "text" },
  { field: "category", label: "Catégorie par défaut (nom)", kind: "text" },
  { field: "categories", label: "Catégorie (associée)", kind: "cat" },
  { field: "price", label: "Prix HT", kind: "num" },
  { field: "priceTtc", label: "Prix TTC", kind: "num" },
  { field: "wholesalePrice", label: "Prix d'achat HT", kind: "num" },
  { field: "margin", label: "Marge %", kind: "num" },
  { field: "quantity", label: "Stock", kind: "num" },
  { field: "weight", label: "Poids", kind: "num" },
  { field: "taxRate", label: "Taux de TVA %", kind: "num" },
  { field: "id", label: "ID", kind: "num" },
  { field: "active", label: "Actif", kind: "bool" },
  { field: "hasImage", label: "Avec image", kind: "bool" },
  { field: "dateUpd", label: "Modifié", kind: "date" },
];

const OPERATORS: Record<FieldKind, readonly FilterOperator[]> = {
  text: [
    { op: "contains", label: "contient" },
    { op: "notContains", label: "ne contient pas" },
    { op: "equals", label: "est égal à" },
    { op: "notEquals", label: "est différent de" },
    { op: "startsWith", label: "commence par" },
    { op: "empty", label: "est vide", bare: true },
    { op: "notEmpty", label: "n'est pas vide", bare: true },
  ],
  num: [
    { op: "gt", label: ">" },
    { op: "gte", label: "≥" },
    { op: "lt", label: "<" },
    { op: "lte", label: "≤" },
    { op: "eq", label: "=" },
    { op: "ne", label: "≠" },
    { op: "empty", label: "est vide", bare: true },
  ],
  bool: [{ op: "is", label: "est" }],
  date: [
    { op: "lastDays", label: "dans les derniers (jours)" },
    { op: "after", label: "depuis le" },
    { op: "before", label: "avant le" },
  ],
  cat: [
    { op: "in", label: "est dans (sous-catégories comprises)" },
    { op: "notIn", label: "n'est pas dans" },
  ],
  choice: [
    { op: "in", label: "est" },
    { op: "notIn", label: "n'est pas" },
  ],
};

/** The operators offered for a field; "est vide" on numbers only for the margin. */
export function operatorsFor(field: FilterField): readonly FilterOperator[] {
  const all = OPERATORS[field.kind];
  return field.kind === "num" && field.field !== "margin" ? all.filter((o) => o.op !== "empty") : all;
}

/** Whether an operator takes no value (the same ids mean the same in every kind). */
export function isBareOperator(op: string): boolean {
  return op === "empty" || op === "notEmpty";
}

/** A condition on `field` as first chosen: the kind's first operator, "true" for flags. */
export function newCondition(field: FilterField): FilterCondition {
  return { field: field.field, op: operatorsFor(field)[0].op, value: field.kind === "bool" ? "true" : "" };
}

/** Keeps the conditions that say something; `any` only matters with two or more. */
export function normaliseFilter(filter: AdvancedFilter | null | undefined): AdvancedFilter {
  const conditions = (filter?.conditions ?? []).filter((c) => isBareOperator(c.op) || c.value.trim() !== "");
  return { conditions, any: !!filter?.any && conditions.length > 1 };
}

export function activeConditionCount(filter: AdvancedFilter | null | undefined): number {
  return normaliseFilter(filter).conditions.length;
}

function textOf(value: unknown): string {
  return value === null || value === undefined ? "" : String(value);
}

function numberOf(value: unknown): number {
  if (typeof value === "number") return value;
  const text = textOf(value).trim();
  return text === "" ? Number.NaN : Number(text);
}

function truthOf(value: unknown): boolean {
  if (typeof value === "string") return value !== "" && value !== "0" && value !== "false";
  return !!value;
}

// Users type "1 234,5": blanks and no-break spaces go, the first comma is the decimal point.
function typedNumber(value: string): number {
  const text = value.replace(/[\s\u00a0\u202f]/g, "").replace(",", ".");
  return text === "" ? Number.NaN : Number(text);
}

type RecordTest = (record: Record<string, unknown>) => boolean;

const never: RecordTest = () => false;

// One condition made ready to test many records: what it compares with is
// read from the typed value once, not again for every record.
function conditionTest(condition: FilterCondition, kind: FieldKind, now: number): RecordTest {
  const name = condition.field;
  const { op, value } = condition;
  switch (kind) {
    case "text": {
      const wanted = value.trim().toLowerCase();
      const test =
        (compare: (text: string) => boolean): RecordTest =>
        (record) =>
          compare(textOf(record[name]).toLowerCase());
      switch (op) {
        case "contains":
          return test((text) => text.includes(wanted));
        case "notContains":
          return test((text) => !text.includes(wanted));
        case "equals":
          return test((text) => text === wanted);
        case "notEquals":
          return test((text) => text !== wanted);
        case "startsWith":
          return test((text) => text.startsWith(wanted));
        case "empty":
          return test((text) => text === "");
        case "notEmpty":
          return test((text) => text !== "");
        default:
          return never;
      }
    }
    case "num": {
      if (op === "empty")
        return (record) => {
          const field = record[name];
          return field === null || field === undefined || textOf(field).trim() === "";
        };
      const b = typedNumber(value);
      const compare = numberComparison(op);
      if (compare === null) return never;
      return (record) => {
        const field = record[name];
        if (field === null || field === undefined) return false;
        const a = numberOf(field);
        if (Number.isNaN(a) || Number.isNaN(b)) return false;
        return compare(a, b);
      };
    }
    case "bool": {
      const wanted = value === "true";
      return (record) => truthOf(record[name]) === wanted;
    }
    case "date": {
      let compare: ((day: string) => boolean) | null = null;
      if (op === "lastDays") {
        const days = typedNumber(value);
        const since = Number.isNaN(days) ? null : daysAgoDate(days, now);
        compare = (day) => since !== null && day >= since;
      } else if (op === "after") {
        const bound = value.trim();
        compare = (day) => day >= bound;
      } else if (op === "before") {
        const bound = value.trim();
        compare = (day) => day < bound;
      }
      if (compare === null) return never;
      const test = compare;
      return (record) => {
        const day = textOf(record[name]).slice(0, 10);
        if (day === "" || day.startsWith("0000")) return false;
        return test(day);
      };
    }
    case "cat":
    case "choice": {
      if (op !== "in" && op !== "notIn") return never;
      const id = Number(value);
      const wantInside = op === "in";
      return (record) => {
        const field = record[name];
        const inside = Array.isArray(field) ? field.includes(id) : textOf(field) === value;
        return inside === wantInside;
      };
    }
  }
}

function numberComparison(op: string): ((a: number, b: number) => boolean) | null {
  switch (op) {
    case "eq":
      return (a, b) => a === b;
    case "ne":
      return (a, b) => a !== b;
    case "lt":
      return (a, b) => a < b;
    case "lte":
      return (a, b) => a <= b;
    case "gt":
      return (a, b) => a > b;
    case "gte":
      return (a, b) => a >= b;
    default:
      return null;
  }
}

/**
 * An advanced filter made ready to test many records (its conditions kept,
 * their values read, once); null when it keeps every record.
 */
export function compileFilter(
  filter: AdvancedFilter | null | undefined,
  fields: readonly FilterField[] = CATALOGUE_FIELDS,
  now: number = Date.now(),
): RecordTest | null {
  const { conditions, any } = normaliseFilter(filter);
  if (conditions.length === 0) return null;
  const kinds = new Map(fields.map((f) => [f.field, f.kind]));
  const tests = conditions.map((c) => {
    const kind = kinds.get(c.field);
    return kind === undefined ? never : conditionTest(c, kind, now);
  });
  return any ? (record) => tests.some((test) => test(record)) : (record) => tests.every((test) => test(record));
}

/** Whether a record passes an advanced filter (for screens that filter their own rows). */
export function evaluateFilter(
  filter: AdvancedFilter | null | undefined,
  record: Record<string, unknown>,
  fields: readonly FilterField[] = CATALOGUE_FIELDS,
  now: number = Date.now(),
): boolean {
  return compileFilter(filter, fields, now)?.(record) ?? true;
}
