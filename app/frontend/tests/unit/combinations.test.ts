import { describe, expect, it } from "vitest";

import type { AttributeGroup, ComboGridRow } from "../../src/api/types";
import { imageChoice } from "../../src/features/combinations/CombosDialog";
import {
  INITIAL_OPERATION,
  attributeLabel,
  bulkSubtitle,
  comboOpOf,
  countLine,
  defaultTemplate,
  filterGroups,
  rowShown,
  stockCell,
  stockOf,
} from "../../src/features/combinations/rules";

const groups: AttributeGroup[] = [
  { id: 1, name: "Taille", isColor: false, values: [1, 2, 3, 4].map((id) => ({ id, name: `T${id}`, color: "" })) },
  { id: 2, name: "Couleur", isColor: true, values: [10, 11].map((id) => ({ id, name: `C${id}`, color: "#000" })) },
  { id: 3, name: "Vide", isColor: false, values: [] },
];

const row = (id: number, productId: number, attributeIds: number[], imageIds: number[] = []): ComboGridRow => ({
  id,
  productId,
  productReference: `P${productId}`,
  productName: "",
  label: "",
  attributeIds,
  reference: "",
  ean13: "",
  priceImpact: "0",
  finalTtc: "",
  quantity: 0,
  default: false,
  imageIds,
});

describe("generation dialog rules", () => {
  it("counts the chosen values per group and proposes a template in the groups' order", () => {
    expect(countLine(groups, [])).toEqual({ text: "0", total: 0 });
    expect(countLine(groups, [11, 10, 1, 2, 4])).toEqual({ text: "3 × 2 = 6", total: 6 });
    expect(defaultTemplate(groups, [11, 3])).toBe("{ref}-{Taille}-{Couleur}");
    expect(defaultTemplate(groups, [])).toBe("{ref}");
    expect(attributeLabel(groups, [10, 2, 99])).toBe("Couleur C10 · Taille T2 · #99");
    expect(attributeLabel(groups, [10, 2], false)).toBe("C10 · T2");
  });

  it("takes optionally negative whole stocks only", () => {
    expect([stockOf("0"), stockOf("-2"), stockOf("2.5"), stockOf(""), stockOf("1e3")]).toEqual([
      0,
      -2,
      null,
      null,
      null,
    ]);
    expect(stockCell("-1a2")).toBe("-12");
    expect(stockCell("3-")).toBe("3");
  });
});

describe("bulk dialog rules", () => {
  const rows = [row(1, 7, [1, 10], [5]), row(2, 7, [2, 11]), row(3, 8, [1, 11], [9])];

  it("filters on the values in use, a row needing one pressed value per group", () => {
    expect(filterGroups(groups, rows).map((g) => g.values.map((v) => v.id))).toEqual([
      [1, 2],
      [10, 11],
    ]);
    const shown = (pressed: number[]) => rows.filter((r) => rowShown(groups, pressed, r)).map((r) => r.id);
    expect(shown([])).toEqual([1, 2, 3]);
    expect(shown([11])).toEqual([2, 3]);
    expect(shown([11, 1])).toEqual([3]);
    expect(shown([1, 2])).toEqual([1, 2, 3]);
  });

  it("reads the operation's value or previews nothing", () => {
    const op = (patch: Partial<typeof INITIAL_OPERATION>) => comboOpOf({ ...INITIAL_OPERATION, ...patch });
    expect(op({ value: " -5 " })).toEqual({ kind: "stock", mode: "adjust", value: -5, floorZero: true });
    expect(op({ value: "2,5" })).toBeNull();
    expect(op({ kind: "impact", value: "1,5" })).toEqual({ kind: "impact", change: "amount", value: "1.5" });
    expect(op({ kind: "impact", value: "1,5,2" })).toBeNull();
    expect(op({ kind: "value", valueField: "ean13", value: " 123 " })).toEqual({
      kind: "value",
      field: "ean13",
      value: "123",
      onlyIfEmpty: false,
    });
    expect(op({ kind: "default" })).toEqual({ kind: "default" });
    expect(op({ kind: "images" })).toBeNull();
  });

  it("sends one image choice per product with ticked rows", () => {
    expect(imageChoice(rows, [1, 2, 3], { 8: [] })).toEqual({ 7: [5], 8: [] });
    expect(imageChoice(rows, [2], {})).toEqual({ 7: [] });
  });

  it("names the products left out", () => {
    expect(bulkSubtitle(2, null, 0)).toBe("2 produits · … déclinaisons");
    expect(bulkSubtitle(3, 6, 2)).toBe("3 produits · 6 déclinaisons · 2 produits sans déclinaison ignorés");
  });
});
