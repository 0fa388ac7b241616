/**
 * CellEditDialog: reviews values typed, pasted or filled in the grid
 * ("cells_preview" once, on opening) before applying them.
 *
 * Props:
 * - `title`: the dialog's title, given by the grid.
 * - `edits`: the edited cells ({id, column, value}).
 * - `columnTitles?`: grid column id → its title, for the "Colonne" column
 *   (a table, or a function such as the grid's `columnTitle`).
 * - `onClose()`: closes the dialog.
 * - `onApplied?()`: called after every apply or undo that returned a result.
 */

import { commands } from "../../../api/client";
import type { CellEdit } from "../../../api/types";
import { ApplyFlow } from "../ApplyFlow";
import { useApplyFlow, useLivePreview } from "../hooks";
import { cellColumnTitle, cellsSubtitle, type ColumnTitles } from "./cellEdits";
import { Alert } from "./parts";

export interface CellEditDialogProps {
  title: string;
  edits: CellEdit[];
  columnTitles?: ColumnTitles;
  onClose: () => void;
  onApplied?: () => void;
}

export function CellEditDialog({ title, edits, columnTitles, onClose, onApplied }: CellEditDialogProps) {
  const flow = useApplyFlow(onApplied);
  const preview = useLivePreview(
    (asked: CellEdit[]) => commands.cellsPreview(asked),
    edits,
    flow.stage.kind === "edit",
    {
      delayMs: 0,
    },
  );
  const plan = preview.value;

  const previewView = (
    <>
      {preview.error !== null && <Alert look="err">{preview.error}</Alert>}
      {plan && plan.lines.length === 0 && <div className="empty">Aucune valeur ne change.</div>}
      {plan && plan.lines.length > 0 && (
        <div className="table-scroll">
          <table className="t" data-testid="preview-lines">
            <thead>
              <tr>
                <th>Référence</th>
                <th>Colonne</th>
                <th>Avant</th>
                <th>Après</th>
                <th>Remarque</th>
              </tr>
            </thead>
            <tbody>
              {plan.lines.map((line, index) => (
                <tr key={`${line.id}:${line.column}:${index}`} className={line.error !== null ? "bad" : undefined}>
                  <td className="mono">{line.reference}</td>
                  <td>{cellColumnTitle(line.column, columnTitles)}</td>
                  <td>{line.before}</td>
                  <td>
                    <b>{line.after}</b>
                  </td>
                  <td className={line.error !== null ? "neg" : undefined}>{line.error ?? ""}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </>
  );

  return (
    <ApplyFlow
      flow={flow}
      title={title}
      subtitle={cellsSubtitle(plan)}
      size="dlg-sm"
      preview={previewView}
      note="Chaque ligne porte sa valeur attendue · annulable depuis le Journal"
      planId={plan && preview.current ? plan.planId : null}
      changes={plan?.changed ?? 0}
      typedConfirmation={false}
      applyLabel={plan ? plan.label : "…"}
      onClose={onClose}
    />
  );
}
