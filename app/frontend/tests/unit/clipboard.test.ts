import { afterEach, describe, expect, test, vi } from "vitest";

import { copyText } from "../../src/state/clipboard";

describe("copying to the clipboard", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  test.each([
    ["no clipboard", {}, "presse-papiers indisponible"],
    ["a refusal", { clipboard: { writeText: () => Promise.reject(new Error("refusé")) } }, "refusé"],
  ])("%s is a failure, never a success", async (_name, navigator, message) => {
    vi.stubGlobal("navigator", navigator);
    await expect(copyText("a@b.fr")).rejects.toThrow(message);
  });

  test("resolves once the clipboard took the text", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal("navigator", { clipboard: { writeText } });
    await copyText("a@b.fr, c@d.fr");
    expect(writeText).toHaveBeenCalledWith("a@b.fr, c@d.fr");
  });
});
