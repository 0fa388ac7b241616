import { describe, expect, it } from "vitest";

import {
  applyLabel,
  applyProfile,
  canPreview,
  columnStates,
  customerErrorFile,
  displayValue,
  footerNotes,
  mappingBadges,
  previewFooter,
  wizardTitle,
} from "../../src/features/import/wizard";

describe("import mapping", () => {
  it("marks only the later column of a field used twice, and blocks the preview", () => {
    const mapping = ["reference", "price", "price", null] as const;
    expect(columnStates([...mapping], "reference")).toEqual(["key", "mapped", "duplicate", "ignored"]);
    expect(canPreview([...mapping], "reference")).toBe(false);
    expect(canPreview(["reference", "price", null], "reference")).toBe(true);
    expect(canPreview([null, "price"], "reference")).toBe(false);
    expect(canPreview(["email", "groups"], "email")).toBe(true);
    expect(mappingBadges(["reference", null, null])).toEqual(["1 mappée", "2 ignorées"]);
  });

  it("notes what the mapped columns do", () => {
    expect(footerNotes("products", [null, "price"], "reference", "Référence")[0]).toBe(
      "Choisissez la colonne « Référence » (clé de rapprochement).",
    );
    const notes = footerNotes("products", ["reference", "images", "attributes"], "reference", "Référence");
    expect(notes).toHaveLength(4);
    expect(footerNotes("customers", ["email"], "email", "E-mail")).toEqual([
      "Seules les colonnes mappées sont lues ; une cellule vide ne modifie rien.",
    ]);
  });

  it("takes a profile's fields for the columns it knows, and its key", () => {
    const applied = applyProfile(["A", "B", "C"], ["name", "price", "weight"], {
      name: "Fournisseur A",
      columns: { A: "reference", B: null },
      key: "ean13",
    });
    expect(applied).toEqual({ mapping: ["reference", null, "weight"], key: "ean13" });
  });
});

describe("import preview texts", () => {
  it("counts batches of fifty", () => {
    expect(previewFooter(50, 0)).toBe("1 lot · annulable depuis le Journal");
    expect(previewFooter(51, 0)).toBe("2 lots · annulable depuis le Journal");
    expect(previewFooter(0, 2)).toBe("2 lignes en erreur ignorées · 1 lot · annulable depuis le Journal");
  });

  it("names what the apply writes", () => {
    expect(applyLabel(null, 0, false)).toBe("Appliquer l'import");
    expect(applyLabel(1, 3, false)).toBe("Appliquer 1 mise à jour");
    expect(applyLabel(2, 1, true)).toBe("Appliquer 2 mises à jour et 1 création");
    expect(wizardTitle("customers", "c.csv", "")).toBe("Import CSV · clients · c.csv");
  });

  it("shows values as the merchant reads them", () => {
    expect(displayValue("price", "")).toBe("—");
    expect(displayValue("active", "true")).toBe("Oui");
    expect(displayValue("newsletter", "false")).toBe("Non");
    expect(displayValue("name", "Mug")).toBe("Mug");
    expect(displayValue("price", "10.000000")).toMatch(/^10,00$/);
  });

  it("writes the customer error file without a final line end", () => {
    const file = customerErrorFile("Clients 2024.csv", [
      { line: 2, key: "a@example.fr", action: "missing", detail: "E-mail absent" },
      { line: 3, key: "b@example.fr", action: "update", detail: "1 champ" },
      { line: 4, key: "", action: "error", detail: 'groupe « x;"y" » inconnu' },
    ]);
    expect(file.name).toBe("Clients_2024-erreurs.csv");
    expect(file.content).toBe('Ligne;E-mail;Motif\r\n2;a@example.fr;E-mail absent\r\n4;;"groupe « x;""y"" » inconnu"');
    expect(customerErrorFile("", []).name).toBe("clients-erreurs.csv");
  });
});
