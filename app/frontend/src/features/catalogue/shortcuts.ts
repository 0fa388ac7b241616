// Keyboard shortcuts of the catalogue: ⌘ on a Mac, Ctrl everywhere else, both
// in the hints the page shows and in the keys it answers.

interface Platform {
  platform?: string;
  userAgent?: string;
}

function currentPlatform(): Platform {
  return typeof navigator === "undefined" ? {} : navigator;
}

/** Whether shortcuts take the command key (⌘) rather than Ctrl. */
export function commandKeyPlatform(platform: Platform = currentPlatform()): boolean {
  return /Mac|iPhone|iPad/.test(platform.platform || platform.userAgent || "");
}

/** A shortcut's hint: "⌘C" on a Mac, "Ctrl+C" elsewhere. */
export function shortcutHint(key: string, platform: Platform = currentPlatform()): string {
  return commandKeyPlatform(platform) ? `⌘${key}` : `Ctrl+${key}`;
}

/**
 * Whether a key event carries the shortcut modifier. On a Mac, ⌘ or Ctrl;
 * elsewhere only Ctrl (the Super key belongs to the desktop).
 */
export function hasShortcutModifier(
  event: { metaKey: boolean; ctrlKey: boolean },
  platform: Platform = currentPlatform(),
): boolean {
  return commandKeyPlatform(platform) ? event.metaKey || event.ctrlKey : event.ctrlKey;
}

/** The status bar's hint: the range's shortcuts while one is shown, else copy and row selection. */
export function statusHint(rangeShown: boolean, platform: Platform = currentPlatform()): string {
  const key = (letter: string) => shortcutHint(letter, platform);
  return rangeShown
    ? `${key("C")} · ${key("V")} · ${key("D")} recopier · clic droit`
    : `${key("C")} · sélection par numéros de ligne`;
}
