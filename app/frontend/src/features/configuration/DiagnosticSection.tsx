import type { SettingsInfo } from "../../api/types";
import { diagnosticLines, diagnosticRows } from "../../format/diagnostic";
import { useAsyncAction } from "../../state/asyncAction";
import { copyText } from "../../state/clipboard";

interface Props {
  /** Null until the settings information has arrived once. */
  info: SettingsInfo | null;
  loading: boolean;
  onRefresh: () => void;
  onMessage: (text: string) => void;
}

export function DiagnosticSection({ info, loading, onRefresh, onMessage }: Props) {
  // The confirmation waits for the clipboard: a refused copy is an error, not a success.
  const copy = useAsyncAction(async (shown: SettingsInfo) => {
    await copyText(diagnosticLines(shown).join("\n"));
    onMessage("Informations copiées : collez-les dans votre demande de support.");
  });

  return (
    <section className="card" data-testid="settings-diag">
      <div className="card-head">Diagnostic</div>
      {info && (
        <div className="kv">
          {diagnosticRows(info).map(([term, value]) => [
            <span key={`${term}:term`}>{term}</span>,
            <span key={term}>{value}</span>,
          ])}
        </div>
      )}
      {copy.error && (
        <div className="alert err" role="alert">
          {copy.error}
        </div>
      )}
      <div className="settings-actions">
        <button
          type="button"
          className="btn"
          disabled={!info || copy.running}
          onClick={() => info && void copy.run(info)}
        >
          Copier les infos
        </button>
        <button type="button" className="btn" disabled={loading} onClick={onRefresh}>
          Actualiser
        </button>
      </div>
      <div className="note">Aucun secret ni jeton dans ces informations.</div>
    </section>
  );
}
