import { describe, expect, it } from "vitest";

import type { CellsPreview, Preview, ProductFields } from "../../src/api/types";
import { cellColumnTitle, cellsSubtitle } from "../../src/features/apply/dialogs/cellEdits";
import {
  EXTRA_GROUPS,
  extraField,
  extraUnchangedLabel,
  extraValueText,
  initialExtraValue,
  offersOnlyIfEmpty,
} from "../../src/features/apply/dialogs/extraFields";
import {
  INITIAL_FIELD_FORM,
  fieldOpFromForm,
  fieldValueText,
  planApplyLabel,
} from "../../src/features/apply/dialogs/fieldForm";
import {
  INITIAL_PRICE_FORM,
  averageChangeText,
  marginText,
  priceAlertTexts,
  priceAlertTotal,
  priceOpFromForm,
  priceWriteCount,
  truncatedNote,
} from "../../src/features/apply/dialogs/priceForm";

const pricePreview = (patch: Partial<Preview> = {}): Preview => ({
  planId: 1,
  label: "Prix",
  selected: 0,
  changed: 0,
  unchanged: 0,
  blocked: 0,
  belowCost: 0,
  bigChange: 0,
  raisedToFloor: 0,
  avgChange: "0",
  lines: [],
  ...patch,
});

describe("price form → operation", () => {
  it("starts from percent 10, HT, x,90 and a floor of 25", () => {
    expect(priceOpFromForm(INITIAL_PRICE_FORM)).toEqual({
      change: "percent",
      value: "10",
      base: "ht",
      rounding: "x90",
      marginFloor: "25",
    });
  });

  it.each([
    ["-5,5", "-5.5"],
    [" 12.40 ", "12.40"],
    ["0", "0"],
    ["abc", null],
    ["", null],
    ["+3", null],
    ["1,2,3", null],
    ["5.", null],
  ])("value %j is sent as %j", (typed, sent) => {
    const op = priceOpFromForm({ ...INITIAL_PRICE_FORM, value: typed });
    expect(op === null ? null : op.value).toBe(sent);
  });

  it("sends a null floor when it is off, and no preview for an unreadable floor", () => {
    expect(priceOpFromForm({ ...INITIAL_PRICE_FORM, marginFloor: null })?.marginFloor).toBeNull();
    expect(priceOpFromForm({ ...INITIAL_PRICE_FORM, marginFloor: "12,5" })?.marginFloor).toBe("12.5");
    expect(priceOpFromForm({ ...INITIAL_PRICE_FORM, marginFloor: "" })).toBeNull();
  });
});

describe("price preview texts", () => {
  it("writes only the lines that are not blocked: 1200 changed, 300 blocked → 900", () => {
    const preview = pricePreview({ changed: 1200, blocked: 300, belowCost: 4, bigChange: 2, raisedToFloor: 1 });
    expect(priceWriteCount(preview)).toBe(900);
    expect(priceAlertTotal(preview)).toBe(307);
    expect(priceAlertTexts(preview)).toEqual([
      { text: "300 prix nuls ou négatifs : ces lignes ne seront pas envoyées.", look: "err" },
      { text: "4 prix sous le prix d'achat.", look: "err" },
      { text: "1 prix relevés au plancher de marge.", look: "warn" },
      { text: "2 écarts de plus de 50 %.", look: "warn" },
    ]);
    expect(priceAlertTexts(pricePreview())).toEqual([]);
  });

  it("reads averages, margins and a shortened table", () => {
    expect(averageChangeText("12.5")).toBe("+12,5 %");
    expect(averageChangeText("-3.25")).toBe("-3,25 %");
    expect(averageChangeText("0")).toBe("0 %");
    expect(marginText("31.4")).toBe("31,4 %");
    expect(marginText(null)).toBe("—");
    expect(truncatedNote(pricePreview({ changed: 3000, lines: new Array(500).fill(null) }))).toBe(
      "500 premières lignes affichées sur 3\u202f000.",
    );
    expect(truncatedNote(pricePreview({ changed: 0 }))).toBeNull();
  });
});

describe("field form → operation", () => {
  it("maps each kind", () => {
    expect(fieldOpFromForm("active", INITIAL_FIELD_FORM)).toEqual({ kind: "active", active: false });
    expect(fieldOpFromForm("stock", INITIAL_FIELD_FORM)).toEqual({
      kind: "stock",
      mode: "adjust",
      value: -1,
      floorZero: true,
    });
    expect(fieldOpFromForm("value", { ...INITIAL_FIELD_FORM, value: " 3700000000000" })).toEqual({
      kind: "value",
      field: "ean13",
      value: " 3700000000000",
      onlyIfEmpty: false,
    });
  });

  it.each([
    ["12", 12],
    [" -4 ", -4],
    ["+3", null],
    ["2.5", null],
    ["", null],
    ["99999999999999999999", null],
  ])("stock quantity %j → %j", (typed, value) => {
    const op = fieldOpFromForm("stock", { ...INITIAL_FIELD_FORM, stockMode: "set", stockValue: typed });
    expect(op && op.kind === "stock" ? op.value : null).toBe(value);
  });

  it("labels the apply button and the values", () => {
    expect(planApplyLabel(null)).toBe("Appliquer");
    expect(planApplyLabel({ label: "EAN13 : 3 produits", blockedReason: null })).toBe("EAN13 : 3 produits");
    expect(planApplyLabel({ label: "EAN13", blockedReason: "EAN13 en double" })).toBe("Corriger pour continuer");
    expect(fieldValueText("active", "true")).toBe("Actif");
    expect(fieldValueText("active", "false")).toBe("Inactif");
    expect(fieldValueText("value", "")).toBe("—");
    expect(fieldValueText("stock", "-2")).toBe("-2");
  });
});

describe("extra fields", () => {
  const info: ProductFields = {
    fields: ["visibility", "upc"],
    taxRulesGroups: [
      { id: 4, name: "FR Taux standard (20 %)" },
      { id: 5, name: "FR Taux réduit (10 %)" },
    ],
    items: [],
  };

  it("lists 21 fields in four groups, from visibility", () => {
    expect(EXTRA_GROUPS.map((g) => g.label)).toEqual(["Identifiants", "Logistique", "Vente", "Prix"]);
    expect(EXTRA_GROUPS.flatMap((g) => g.fields).length).toBe(21);
    expect(initialExtraValue(extraField("visibility"), null)).toBe("both");
  });

  it.each([
    ["lowStockAlert", "true"],
    ["outOfStock", "2"],
    ["condition", "new"],
    ["taxRulesGroup", "4"],
    ["upc", ""],
    ["width", ""],
    ["availableDate", ""],
  ])("choosing %s starts from %j", (key, value) => {
    expect(initialExtraValue(extraField(key), info)).toBe(value);
  });

  it("starts a tax field empty when the shop has no group", () => {
    expect(initialExtraValue(extraField("taxRulesGroup"), { ...info, taxRulesGroups: [] })).toBe("");
  });

  it("offers 'only if empty' to text and date fields only", () => {
    expect(
      ["upc", "availableDate", "width", "onSale", "visibility"].map((k) => offersOnlyIfEmpty(extraField(k))),
    ).toEqual([true, true, false, false, false]);
  });

  it.each([
    ["onSale", "true", "Oui"],
    ["onSale", "0", "Non"],
    ["visibility", "catalog", "Catalogue uniquement"],
    ["visibility", "odd", "odd"],
    ["taxRulesGroup", "0", "Aucune taxe"],
    ["taxRulesGroup", "5", "FR Taux réduit (10 %)"],
    ["taxRulesGroup", "9", "#9"],
    ["mpn", "", "—"],
    ["mpn", "<b>X</b>", "<b>X</b>"],
  ])("%s %j reads %j", (key, value, text) => {
    expect(extraValueText(extraField(key), value, info)).toBe(text);
  });

  it("names the unchanged counter after the option", () => {
    expect(extraUnchangedLabel(false)).toBe("Déjà à cette valeur");
    expect(extraUnchangedLabel(true)).toBe("Déjà à cette valeur ou renseignés");
  });
});

describe("cell edits", () => {
  const cells = (patch: Partial<CellsPreview>): CellsPreview => ({
    planId: 1,
    label: "",
    changed: 0,
    unchanged: 0,
    errors: 0,
    lines: [],
    ...patch,
  });

  it.each([
    [null, "Contrôle des valeurs…"],
    [cells({ changed: 1, unchanged: 0 }), "1 modification · 0 inchangée"],
    [cells({ changed: 5, unchanged: 2 }), "5 modifications · 2 inchangées"],
    [cells({ changed: 0, unchanged: 0, errors: 3 }), "0 modification · 0 inchangée · 3 erreurs ignorées"],
    [cells({ changed: 2, unchanged: 1, errors: 1 }), "2 modifications · 1 inchangée · 1 erreur ignorée"],
  ])("subtitle of %j", (preview, text) => {
    expect(cellsSubtitle(preview)).toBe(text);
  });

  it("names columns by their grid title, else by their id", () => {
    expect(cellColumnTitle("price", { price: "Prix HT" })).toBe("Prix HT");
    expect(cellColumnTitle("constructor", { price: "Prix HT" })).toBe("constructor");
    expect(cellColumnTitle("price", (c) => (c === "price" ? "Prix HT" : ""))).toBe("Prix HT");
    expect(cellColumnTitle("margin", undefined)).toBe("margin");
  });
});
