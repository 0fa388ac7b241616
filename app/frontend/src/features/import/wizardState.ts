/**
 * The import wizard's state and every change it goes through, from the file
 * chosen to the preview computed; the apply itself is the apply flow's.
 */

import type { CustomerImportPreview, ImportPreview, ImportProfile, MatchKey, Opened } from "../../api/types";
import { applyProfile, type FieldKey, type ImportKind, type Mapping, type PreviewFilter, type Step } from "./wizard";

export type Preview = ImportPreview | CustomerImportPreview;

/** The wizard's calls to the back end, each shown busy while it runs. */
export type WizardTask = "reading" | "computing" | "saving" | "exporting";

export interface WizardState {
  kind: ImportKind;
  opened: Opened | null;
  mapping: Mapping;
  key: MatchKey;
  profileName: string;
  // The profile in force: applied on opening, chosen, or last saved (not the name being typed).
  profile: string | null;
  step: Step;
  create: boolean;
  filter: PreviewFilter;
  preview: Preview | null;
  error: string | null;
  message: string | null;
  busy: Record<WizardTask, boolean>;
}

export const WIZARD_START: WizardState = {
  kind: "products",
  opened: null,
  mapping: [],
  key: "reference",
  profileName: "",
  profile: null,
  step: "file",
  create: false,
  filter: "all",
  preview: null,
  error: null,
  message: null,
  busy: { reading: false, computing: false, saving: false, exporting: false },
};

export type WizardAction =
  | { type: "kind"; kind: ImportKind }
  | { type: "reset" }
  /** A file is refused before it is read. */
  | { type: "refused"; error: string }
  | { type: "started"; task: WizardTask }
  | { type: "failed"; task: WizardTask; error: string }
  | { type: "opened"; opened: Opened }
  | { type: "previewed"; preview: Preview }
  | { type: "profileSaved"; name: string; profiles: ImportProfile[] }
  | { type: "exported"; path: string }
  | { type: "profileChosen"; name: string }
  | { type: "profileNamed"; name: string }
  | { type: "keyChosen"; key: MatchKey }
  | { type: "columnMapped"; column: number; field: FieldKey | null }
  | { type: "previewAsked" }
  | { type: "createSet"; create: boolean }
  | { type: "filterChosen"; filter: PreviewFilter }
  | { type: "backToMapping" };

function idle(state: WizardState, task: WizardTask): WizardState["busy"] {
  return { ...state.busy, [task]: false };
}

export function wizardReducer(state: WizardState, action: WizardAction): WizardState {
  switch (action.type) {
    case "kind":
      return { ...state, kind: action.kind };
    case "reset":
      return { ...state, opened: null, mapping: [], preview: null, step: "file", error: null, message: null };
    case "refused":
      return { ...state, error: action.error, message: null };
    case "started":
      // Opening a file and computing a preview start over from a clean slate of notes.
      if (action.task === "reading")
        return { ...state, busy: { ...state.busy, reading: true }, error: null, message: null };
      if (action.task === "computing") return { ...state, busy: { ...state.busy, computing: true }, error: null };
      return { ...state, busy: { ...state.busy, [action.task]: true } };
    case "failed":
      return {
        ...state,
        busy: idle(state, action.task),
        error: action.error,
        preview: action.task === "computing" ? null : state.preview,
      };
    case "opened": {
      const { opened } = action;
      const customers = state.kind === "customers";
      return {
        ...state,
        busy: idle(state, "reading"),
        opened,
        mapping: customers ? opened.customerMapping : opened.mapping,
        key: opened.key,
        profileName: customers ? "" : (opened.profile ?? ""),
        profile: customers ? null : opened.profile,
        preview: null,
        create: false,
        filter: "all",
        step: "map",
      };
    }
    case "previewed":
      return { ...state, busy: idle(state, "computing"), preview: action.preview };
    case "profileSaved":
      return {
        ...state,
        busy: idle(state, "saving"),
        opened: state.opened && { ...state.opened, profiles: action.profiles },
        profile: action.name,
        message: `Profil « ${action.name} » enregistré.`,
      };
    case "exported":
      return { ...state, busy: idle(state, "exporting"), message: `Enregistré : ${action.path}` };
    case "profileChosen": {
      const chosen = state.opened?.profiles.find((saved) => saved.name === action.name);
      if (!state.opened || !chosen) return { ...state, profile: null };
      const applied = applyProfile(state.opened.headers, state.mapping, chosen);
      return { ...state, mapping: applied.mapping, key: applied.key, profileName: chosen.name, profile: chosen.name };
    }
    case "profileNamed":
      return { ...state, profileName: action.name };
    case "keyChosen":
      return { ...state, key: action.key };
    case "columnMapped": {
      const mapping = [...state.mapping];
      mapping[action.column] = action.field;
      return { ...state, mapping };
    }
    case "previewAsked":
      return { ...state, step: "preview", message: null };
    case "createSet":
      return { ...state, create: action.create };
    case "filterChosen":
      return { ...state, filter: action.filter };
    case "backToMapping":
      return { ...state, step: "map" };
  }
}
