/**
 * The import tab: a CSV or XLSX file chosen, its columns mapped, the changes
 * previewed, then applied through the apply flow. The steps render the
 * wizard's state; the calls to the back end are made here.
 */

import { useReducer } from "react";

import { commands } from "../../api/client";
import type { CustomerField, ImportField } from "../../api/types";
import { errorText } from "../../errors";
import { ApplyFlow } from "../apply/ApplyFlow";
import { useApplyFlow } from "../apply/hooks";
import { FileStep } from "./FileStep";
import { MappingStep } from "./MappingStep";
import { PreviewStep } from "./PreviewStep";
import {
  MAX_FILE_BYTES,
  applyLabel,
  customerErrorFile,
  keyField,
  labelOf,
  offeredFields,
  previewFooter,
  wizardTitle,
} from "./wizard";
import { WIZARD_START, wizardReducer } from "./wizardState";

interface Props {
  /** Runs after an apply or an undo: the workspace fetches its rows again. */
  onApplied: () => void;
}

function readBase64(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(new Error(reader.error?.message || "lecture impossible"));
    reader.readAsDataURL(file);
  });
}

function Stepper({ index }: { index: number }) {
  return (
    <div className="import-steps">
      {["1 Fichier", "2 Mapping", "3 Aperçu", "4 Exécution"].map((label, i) => (
        <span key={label} className={i === index ? "badge b-info" : "badge b-mute"}>
          {i < index ? `✓ ${label}` : label}
        </span>
      ))}
    </div>
  );
}

export function ImportWizard({ onApplied }: Props) {
  const [state, dispatch] = useReducer(wizardReducer, WIZARD_START);
  const { kind, opened, mapping, key, create, preview, step } = state;
  const flow = useApplyFlow(onApplied);

  const fields = opened ? offeredFields(kind, opened) : [];
  const keyOf = keyField(kind, key);
  const keyLabel = labelOf(fields, keyOf);

  const reset = () => {
    dispatch({ type: "reset" });
    flow.reset();
  };

  const openFile = async (file: File) => {
    if (file.size > MAX_FILE_BYTES) {
      dispatch({ type: "refused", error: "fichier de plus de 50 Mo : découpez-le" });
      return;
    }
    dispatch({ type: "started", task: "reading" });
    try {
      const data = await readBase64(file);
      dispatch({ type: "opened", opened: await commands.importOpen(file.name, data) });
    } catch (failure) {
      dispatch({ type: "failed", task: "reading", error: errorText(failure) || "lecture impossible" });
    }
  };

  const runPreview = async (createOn: boolean) => {
    dispatch({ type: "started", task: "computing" });
    try {
      const answer =
        kind === "customers"
          ? await commands.customerImportPreview(mapping as Array<CustomerField | null>)
          : await commands.importPreview({ mapping: mapping as Array<ImportField | null>, key, create: createOn });
      dispatch({ type: "previewed", preview: answer });
    } catch (failure) {
      dispatch({ type: "failed", task: "computing", error: errorText(failure) });
    }
  };

  const saveProfile = async () => {
    if (!opened) return;
    dispatch({ type: "started", task: "saving" });
    try {
      const name = state.profileName.trim();
      const profiles = await commands.importProfileSave(name, mapping as Array<ImportField | null>, key);
      dispatch({ type: "profileSaved", name, profiles });
    } catch (failure) {
      dispatch({ type: "failed", task: "saving", error: errorText(failure) });
    }
  };

  const exportErrors = async () => {
    if (!opened || !preview) return;
    dispatch({ type: "started", task: "exporting" });
    try {
      const path =
        kind === "customers"
          ? await (() => {
              const file = customerErrorFile(opened.name, preview.lines);
              return commands.saveExport(file.name, file.content);
            })()
          : await commands.importErrorsExport({ mapping: mapping as Array<ImportField | null>, key, create });
      dispatch({ type: "exported", path });
    } catch (failure) {
      dispatch({ type: "failed", task: "exporting", error: errorText(failure) });
    }
  };

  const applying = flow.stage.kind !== "edit";
  const stepper = <Stepper index={applying ? 3 : step === "file" ? 0 : step === "map" ? 1 : 2} />;
  const title = wizardTitle(kind, opened?.name ?? null, state.profile ?? "");

  if (step === "file" || !opened) {
    return (
      <div className="import-screen">
        <div className="h2">{title}</div>
        {stepper}
        <FileStep
          kind={kind}
          reading={state.busy.reading}
          error={state.error}
          onKind={(chosen) => dispatch({ type: "kind", kind: chosen })}
          onFile={(file) => void openFile(file)}
        />
      </div>
    );
  }

  if (step === "map") {
    return (
      <div className="import-screen">
        <div className="h2">{title}</div>
        {stepper}
        <MappingStep
          state={state}
          opened={opened}
          fields={fields}
          keyOf={keyOf}
          keyLabel={keyLabel}
          dispatch={dispatch}
          onFile={(file) => void openFile(file)}
          onSaveProfile={() => void saveProfile()}
          onPreview={() => {
            dispatch({ type: "previewAsked" });
            void runPreview(create);
          }}
          onCancel={reset}
        />
      </div>
    );
  }

  return (
    <div className="import-screen">
      <ApplyFlow
        flow={flow}
        title={title}
        headExtra={stepper}
        size="wide"
        preview={
          <PreviewStep
            state={state}
            opened={opened}
            fields={fields}
            keyLabel={keyLabel}
            dispatch={dispatch}
            onCreate={(createOn) => {
              dispatch({ type: "createSet", create: createOn });
              void runPreview(createOn);
            }}
            onExportErrors={() => void exportErrors()}
          />
        }
        note={preview ? previewFooter(preview.sent, preview.counts.error) : ""}
        planId={state.busy.computing ? null : (preview?.planId ?? null)}
        changes={preview?.sent ?? 0}
        applyLabel={applyLabel(preview ? preview.counts.update : null, preview?.counts.create ?? 0, create)}
        onClose={() => (flow.stage.kind === "done" ? reset() : dispatch({ type: "backToMapping" }))}
      />
    </div>
  );
}
