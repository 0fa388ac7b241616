import { describe, expect, it } from "vitest";

import type { ApplyResult, ProductDetail } from "../../src/api/types";
import {
  CARD_TABS,
  cellError,
  cutValue,
  formFromDetail,
  modifiedEdits,
  outcomeMessage,
  plainText,
  saveLabel,
  tabLabel,
} from "../../src/features/product/cardModel";

const DETAIL: ProductDetail = {
  id: 1,
  reference: "TS-ETE-01",
  name: "T-shirt « Été » coton bio",
  category: "T-shirts & Polos",
  price: "12.500000",
  priceTtc: "15.000000",
  wholesalePrice: "6.500000",
  margin: "48",
  quantity: 42,
  ean13: "3760123450012",
  active: true,
  imageId: 1,
  weight: "0.250000",
  taxRate: "20",
  defaultCategoryId: 8,
  categories: [
    [2, "Accueil"],
    [8, "Accueil › Vêtements › T-shirts & Polos"],
  ],
  history: [],
};

const applied = (patch: Partial<ApplyResult["report"]> = {}): ApplyResult => ({
  actionId: 7,
  label: "Cellules : 1 valeur modifiée",
  report: { ok: 1, conflicts: 0, errors: 0, notSent: 0, stopped: null, problems: [], ...patch },
});

describe("product card form", () => {
  it("shows numbers in French without grouping and compares them as numbers", () => {
    const form = formFromDetail({ ...DETAIL, price: "1234.500000" });
    expect(form.price).toBe("1234,5");
    expect(form.quantity).toBe("42");
    expect(modifiedEdits(DETAIL, formFromDetail(DETAIL))).toEqual([]);
    // 12,50 for a price of 12.5 is no modification; 12,51 is, sent as typed.
    expect(modifiedEdits(DETAIL, { ...formFromDetail(DETAIL), price: " 12,50 " })).toEqual([]);
    expect(modifiedEdits(DETAIL, { ...formFromDetail(DETAIL), price: "12,51 " })).toEqual([
      { id: 1, column: "price", value: "12,51" },
    ]);
    // A trailing blank on a text is no modification; a text that is not a number is one.
    expect(modifiedEdits(DETAIL, { ...formFromDetail(DETAIL), reference: "TS-ETE-01 " })).toEqual([]);
    expect(modifiedEdits(DETAIL, { ...formFromDetail(DETAIL), quantity: "" })).toHaveLength(1);
  });

  it("counts two modified fields on the button and sends them together", () => {
    const edits = modifiedEdits(DETAIL, { ...formFromDetail(DETAIL), name: "T-shirt", quantity: "40" });
    expect(edits.map((edit) => edit.column)).toEqual(["name", "quantity"]);
    expect(saveLabel(edits.length)).toBe("Enregistrer (2)");
    expect(saveLabel(0)).toBe("Enregistrer");
  });
});

describe("product card messages", () => {
  it("offers an undo only for a clean apply, and never after an undo", () => {
    expect(outcomeMessage({ kind: "nothing" }, "Enregistré.", true)).toEqual({
      text: "Aucun changement.",
      good: true,
      undo: null,
    });
    expect(outcomeMessage({ kind: "applied", result: applied() }, "Enregistré.", true)).toEqual({
      text: "Enregistré.",
      good: true,
      undo: 7,
    });
    expect(outcomeMessage({ kind: "applied", result: applied() }, "Annulé.", false).undo).toBeNull();
    expect(outcomeMessage({ kind: "applied", result: applied({ ok: 0, conflicts: 1 }) }, "Enregistré.", true)).toEqual({
      text: "Modifié entre-temps sur la boutique.",
      good: false,
      undo: null,
    });
    const refused = applied({
      ok: 0,
      errors: 1,
      problems: [{ id: 1, status: "error", message: "refusé", current: null }],
    });
    expect(outcomeMessage({ kind: "applied", result: refused }, "Enregistré.", true).text).toBe("refusé");
  });

  it("names the first refused cell by its column", () => {
    const preview = {
      planId: 1,
      label: "Cellules : 0 valeur modifiée",
      changed: 0,
      unchanged: 0,
      errors: 1,
      lines: [
        {
          id: 1,
          reference: "X",
          column: "ean13",
          before: "",
          after: "12",
          error: "EAN13 « 12 » : 13 chiffres attendus",
        },
      ],
    };
    expect(cellError(preview)).toBe("ean13 : EAN13 « 12 » : 13 chiffres attendus");
    expect(cellError({ ...preview, errors: 0, lines: [] })).toBeNull();
  });
});

describe("product card tabs and texts", () => {
  it("lists its tabs with the history count", () => {
    expect(CARD_TABS.map((tab) => tab.label)).toEqual(["Général", "Déclinaisons", "Textes", "Historique"]);
    expect(tabLabel(CARD_TABS[3], 3)).toBe("Historique · 3");
    expect(tabLabel(CARD_TABS[3], 0)).toBe("Historique");
    expect(tabLabel(CARD_TABS[0], 3)).toBe("Général");
  });

  it("reads a short description as plain text and cuts long values", () => {
    expect(plainText("<p>Notes de <b>figue</b> &amp; de cèdre &lt;3&#33; &#x1F600; &#99999999;</p>")).toBe(
      "Notes de figue & de cèdre <3! 😀 &#99999999;",
    );
    expect(cutValue("é".repeat(61))).toBe(`${"é".repeat(60)}…`);
    expect(cutValue("é".repeat(60))).toBe("é".repeat(60));
  });
});
