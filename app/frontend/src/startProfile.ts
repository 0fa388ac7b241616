/**
 * The stored profile the window was started on ("vardelle --open-profile ID"
 * puts it in the page's address as "#profile=ID", percent-encoded), or null
 * to show the profiles screen. The id is only carried: opening it is what
 * checks it.
 */
export function startProfile(hash: string): string | null {
  const id = new URLSearchParams(hash.replace(/^#/u, "")).get("profile");
  return id ? id : null;
}
