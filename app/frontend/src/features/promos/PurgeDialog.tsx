/**
 * PurgeDialog: deletes the codes whose validity has ended and that no order
 * used, judged on the local now; the shop's module checks each code again and
 * keeps those used meanwhile or still valid. Applied at once, without undo.
 *
 * Props: `onClose`, `onDone` (after a result: the tab reloads).
 */

import { useEffect, useState } from "react";

import { commands } from "../../api/client";
import type { PurgePreview, RunReport } from "../../api/types";
import { useAsyncAction } from "../../state/asyncAction";
import { localNowText, purgeApplyLabel, purgeCsv, purgeCsvName, purgeResultText, validityDate } from "./cartRules";

export function PurgeDialog({ onClose, onDone }: { onClose: () => void; onDone: () => void }) {
  const [nowLocal] = useState(() => localNowText());
  const [preview, setPreview] = useState<PurgePreview | null>(null);
  const [report, setReport] = useState<RunReport | null>(null);
  const prepare = useAsyncAction(async () => setPreview(await commands.cartRulesPurgePreview(nowLocal)));
  const apply = useAsyncAction(async (planId: number) => {
    const result = await commands.bulkApply(planId);
    setReport(result.report);
    onDone();
  });
  const exporter = useAsyncAction((lines: PurgePreview["lines"]) =>
    commands.saveExport(purgeCsvName(nowLocal), purgeCsv(lines)),
  );
  const { run } = prepare;
  useEffect(() => {
    void run();
  }, [run]);

  const lines = preview?.lines ?? [];
  const error = prepare.error ?? apply.error ?? exporter.error;
  return (
    <div className="veil">
      <div className="dlg small" role="dialog" aria-modal="true" aria-label="Supprimer les codes périmés non utilisés">
        <div className="dlg-head">
          <div className="grow">
            <div className="title">Supprimer les codes périmés non utilisés</div>
            <div className="muted">
              Fin de validité passée et aucune commande. Le module revérifie chaque code avant de le supprimer.
            </div>
          </div>
          <button type="button" className="btn ghost sm" aria-label="Fermer" disabled={apply.running} onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="purge-body">
          {error && (
            <div className="alert err" role="alert">
              {error}
            </div>
          )}
          {report ? (
            <b data-testid="purge-result">{purgeResultText(report)}</b>
          ) : (
            preview &&
            (lines.length === 0 ? (
              <div className="empty">Aucun code périmé non utilisé.</div>
            ) : (
              <table className="t" data-testid="purge-lines">
                <thead>
                  <tr>
                    <th>Code</th>
                    <th>Nom</th>
                    <th>Fin de validité</th>
                    <th className="num">Paniers</th>
                  </tr>
                </thead>
                <tbody>
                  {lines.map((line) => (
                    <tr key={line.id}>
                      <td className="mono">{line.code !== "" ? line.code : <i className="muted">(automatique)</i>}</td>
                      <td>{line.name}</td>
                      <td className="mono">{validityDate(line.to)}</td>
                      <td className="num">{line.carts}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            ))
          )}
        </div>
        <div className="dlg-foot">
          {report ? (
            <>
              <span className="grow" />
              <button type="button" className="btn pri" onClick={onClose}>
                Fermer
              </button>
            </>
          ) : (
            <>
              <span className="grow muted small">Irréversible : exportez la liste pour garder une trace.</span>
              <button
                type="button"
                className="btn"
                disabled={lines.length === 0 || exporter.running}
                onClick={() => void exporter.run(lines)}
              >
                Exporter la liste (CSV)
              </button>
              <button type="button" className="btn" disabled={apply.running} onClick={onClose}>
                Annuler
              </button>
              <button
                type="button"
                className="btn pri danger"
                data-testid="apply"
                disabled={lines.length === 0 || apply.running || !preview}
                onClick={() => preview && void apply.run(preview.planId)}
              >
                {apply.running ? "Suppression…" : purgeApplyLabel(lines.length)}
              </button>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
