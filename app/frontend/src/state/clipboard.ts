/**
 * Puts `text` on the clipboard; fails when the web view has none or refuses
 * it, so that a confirmation shown after it is never a false one.
 */
export async function copyText(text: string): Promise<void> {
  if (!navigator.clipboard) throw new Error("presse-papiers indisponible");
  await navigator.clipboard.writeText(text);
}
