import { describe, expect, it } from "vitest";

import { hasShortcutModifier, shortcutHint, statusHint } from "../../src/features/catalogue/shortcuts";

const linux = { platform: "Linux x86_64", userAgent: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15" };
const mac = { platform: "MacIntel", userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)" };

describe("shortcuts", () => {
  it("name Ctrl on Linux and ⌘ on a Mac", () => {
    expect(shortcutHint("E", linux)).toBe("Ctrl+E");
    expect(shortcutHint("E", mac)).toBe("⌘E");
    expect(statusHint(true, linux)).toBe("Ctrl+C · Ctrl+V · Ctrl+D recopier · clic droit");
    expect(statusHint(false, linux)).toBe("Ctrl+C · sélection par numéros de ligne");
    expect(statusHint(true, mac)).toBe("⌘C · ⌘V · ⌘D recopier · clic droit");
  });

  it.each([
    [linux, { ctrlKey: true, metaKey: false }, true],
    [linux, { ctrlKey: false, metaKey: true }, false],
    [mac, { ctrlKey: false, metaKey: true }, true],
    [mac, { ctrlKey: true, metaKey: false }, true],
    [mac, { ctrlKey: false, metaKey: false }, false],
  ])("on %j, %j is a shortcut: %s", (platform, event, expected) => {
    expect(hasShortcutModifier(event, platform)).toBe(expected);
  });
});
