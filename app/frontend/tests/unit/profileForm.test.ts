import { describe, expect, it } from "vitest";

import type { ConnectionReport, StepStatus, StoredProfile } from "../../src/api/types";
import {
  editForm,
  formFromProfile,
  isUsable,
  NEW_FORM,
  progressStep,
  secondButton,
  shortUrl,
} from "../../src/features/profiles/profileForm";

const stored: StoredProfile = {
  id: "p1",
  kind: "webservice",
  name: "Boutique FR",
  url: "https://shop.example",
  clientId: "",
  station: "Atelier",
  devInsecureTls: true,
  httpUser: "dev",
};

function report(...statuses: StepStatus[]): ConnectionReport {
  return {
    steps: statuses.map((status, i) => ({ id: `s${i}`, label: `Étape ${i}`, status, detail: "", duration_ms: 0 })),
  };
}

describe("profile form", () => {
  it("starts as a new Admin API profile", () => {
    expect(NEW_FORM).toEqual({
      id: null,
      kind: "admin_api",
      name: "",
      url: "https://",
      clientId: "",
      secret: "",
      station: "",
      devInsecureTls: false,
      httpUser: "",
      httpPassword: "",
    });
  });

  it("takes a stored profile with its secrets left in the keychain", () => {
    const form = formFromProfile({ ...stored, httpUser: null as unknown as string });
    expect(form).toMatchObject({ id: "p1", secret: "", httpPassword: "", httpUser: "", devInsecureTls: true });
  });

  it("empties the secret when the kind changes, and only then", () => {
    const form = { ...NEW_FORM, secret: "s3cret" };
    expect(editForm(form, { kind: "webservice" }).secret).toBe("");
    expect(editForm(form, { kind: "admin_api" }).secret).toBe("s3cret");
    expect(editForm(form, { name: "X" }).secret).toBe("s3cret");
  });

  it.each([
    [["ok", "warning", "skipped"], true],
    [["warning", "warning"], true],
    [["ok", "failed", "ok"], false],
  ] as Array<[StepStatus[], boolean]>)("a report %j is usable: %s", (statuses, usable) => {
    expect(isUsable(report(...statuses))).toBe(usable);
  });

  it("marks the current step", () => {
    expect(progressStep(true, true)).toBe(4);
    expect(progressStep(false, true)).toBe(3);
    expect(progressStep(false, false)).toBe(2);
  });

  it("offers opening a stored profile until it is tested again", () => {
    const form = formFromProfile(stored);
    expect(secondButton(form, false, false)).toBe("open");
    expect(secondButton(form, false, true)).toBe("save");
    expect(secondButton(form, true, true)).toBe("open");
    expect(secondButton(NEW_FORM, false, false)).toBe("save");
  });

  it("shows URLs without their https scheme", () => {
    expect(shortUrl("https://shop.example/fr")).toBe("shop.example/fr");
    expect(shortUrl("http://shop.example")).toBe("http://shop.example");
  });
});
