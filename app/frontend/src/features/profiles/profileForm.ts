import type { ConnectionKind, ConnectionReport, ProfileInput, StepStatus, StoredProfile } from "../../api/types";

/** The form of the profiles screen: the argument `input` of "test_connection" and "save_profile". */
export type ProfileForm = Required<ProfileInput> & { secret: string; httpPassword: string };

export const NEW_FORM: Readonly<ProfileForm> = Object.freeze({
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

/** A stored profile in the form; its secrets stay in the keychain. */
export function formFromProfile(profile: StoredProfile): ProfileForm {
  return {
    id: profile.id,
    kind: profile.kind,
    name: profile.name,
    url: profile.url,
    clientId: profile.clientId ?? "",
    secret: "",
    station: profile.station ?? "",
    devInsecureTls: profile.devInsecureTls,
    httpUser: profile.httpUser ?? "",
    httpPassword: "",
  };
}

/** An edit of the form; changing the kind empties the secret, which belongs to the other kind. */
export function editForm(form: ProfileForm, change: Partial<ProfileForm>): ProfileForm {
  const next = { ...form, ...change };
  if (change.kind !== undefined && change.kind !== form.kind) next.secret = "";
  return next;
}

export const KINDS: ReadonlyArray<{ kind: ConnectionKind; title: string; subtitle: string }> = [
  { kind: "admin_api", title: "PrestaShop 9 · Admin API", subtitle: "Client OAuth2 (Client ID + secret)" },
  { kind: "webservice", title: "PrestaShop 1.6 / 1.7 / 8 · Webservice", subtitle: "Clé API du Webservice" },
];

export const STATUS_MARKS: Record<StepStatus, string> = { ok: "✓", warning: "!", failed: "✕", skipped: "–" };

/** A report lets the profile be saved when none of its steps failed. */
export function isUsable(report: ConnectionReport): boolean {
  return report.steps.every((step) => step.status !== "failed");
}

/** The current step (1–4) of the progress line "Module", "Client API", "Vérification", "Première synchro". */
export function progressStep(saved: boolean, hasReport: boolean): number {
  if (saved) return 4;
  return hasReport ? 3 : 2;
}

export type SecondButton = "open" | "save";

/**
 * Opening is offered for a profile that was just saved, or for a stored one
 * that has not been tested again; once tested, it must be saved first.
 */
export function secondButton(form: ProfileForm, saved: boolean, hasReport: boolean): SecondButton {
  return saved || (form.id !== null && !hasReport) ? "open" : "save";
}

/** The URL as the profile list shows it. */
export function shortUrl(url: string): string {
  return url.startsWith("https://") ? url.slice("https://".length) : url;
}
