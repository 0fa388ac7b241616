// The configuration screen's rules, apart from its views.

import type { ConnectionKind, OrderState, ProfileInput, StoredProfile } from "../../api/types";
import { compareVersions } from "../../shop/versions";

export type SectionId = "shops" | "module" | "sync" | "prefs" | "updates" | "data" | "diag";

/** The side list, in order; the first is shown on opening. */
export const SECTIONS: ReadonlyArray<{ id: SectionId; label: string }> = [
  { id: "shops", label: "Boutiques & API" },
  { id: "module", label: "Module PrestaShop" },
  { id: "sync", label: "Synchronisation" },
  { id: "prefs", label: "Préférences" },
  { id: "updates", label: "Mises à jour" },
  { id: "data", label: "Données" },
  { id: "diag", label: "Diagnostic" },
];

export const KIND_BADGES: Record<ConnectionKind, string> = { webservice: "Webservice", admin_api: "Admin API" };

export const CONNECTION_LABELS: Record<ConnectionKind, string> = {
  webservice: "Webservice (clé API)",
  admin_api: "Admin API (OAuth2 client_credentials)",
};

/** A shop URL without its scheme, as the profile tiles show it. */
export function urlWithoutScheme(url: string): string {
  return url.replace(/^https?:\/\//, "");
}

/** The test of a stored profile: null secrets, so the back end takes them from the system keychain. */
export function storedProfileTest(profile: StoredProfile): ProfileInput {
  return {
    id: profile.id,
    kind: profile.kind,
    name: profile.name,
    url: profile.url,
    clientId: profile.clientId,
    secret: null,
    station: profile.station,
    devInsecureTls: profile.devInsecureTls,
    httpUser: profile.httpUser,
    httpPassword: null,
  };
}

export interface ModuleBadge {
  text: string;
  /** The badge's colour class. */
  look: "b-err" | "b-mute" | "b-warn" | "b-info" | "b-ok";
}

/** The module card's badge, from the version on the shop and the one shipped with the application. */
export function moduleBadge(installed: string | null | undefined, shipped: string | null | undefined): ModuleBadge {
  if (!installed) return { text: "Non détecté", look: "b-err" };
  if (!shipped) return { text: "Installé", look: "b-mute" };
  const order = compareVersions(installed, shipped);
  if (order < 0) return { text: "Mise à jour conseillée", look: "b-warn" };
  if (order > 0) return { text: "Plus récent que l'app", look: "b-info" };
  return { text: "À jour", look: "b-ok" };
}

/**
 * The freshness threshold typed in hours: an empty, zero, negative or
 * non-numeric entry becomes 1. Above the field's 72 the value is kept, as
 * the freshness label works with any number of hours.
 */
export function staleHoursFromInput(text: string): number {
  const hours = Number(text.trim().replace(",", "."));
  return text.trim() !== "" && Number.isFinite(hours) && hours >= 1 ? hours : 1;
}

/** The states each preference list offers after its automatic entry: picking prepares unshipped orders. */
export function stateChoices(states: OrderState[]): { prepare: OrderState[]; shipped: OrderState[] } {
  return {
    prepare: states.filter((state) => !state.shipped),
    shipped: states.filter((state) => state.shipped),
  };
}
