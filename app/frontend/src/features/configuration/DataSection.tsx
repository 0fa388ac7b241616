import { commands } from "../../api/client";
import type { SettingsInfo } from "../../api/types";
import { formatSize } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";

interface Props {
  info: SettingsInfo;
  onMessage: (text: string) => void;
  onSync: (full: boolean) => void;
}

export function DataSection({ info, onMessage, onSync }: Props) {
  const backup = useAsyncAction(async () => onMessage(`Sauvegarde : ${await commands.settingsBackup()}`));
  return (
    <section className="card" data-testid="settings-data">
      <div className="card-head">Données locales</div>
      <div className="kv">
        <span>Cache (produits)</span>
        <span>{formatSize(info.cacheBytes)} · jetable, reconstruit depuis la boutique</span>
        <span>settings.db</span>
        <span>{formatSize(info.settingsBytes)} · journal, vues, profils d'import, réglages</span>
        <span>Dossier</span>
        <span className="mono">{info.dataDir}</span>
      </div>
      {backup.error && (
        <div className="alert err" role="alert">
          {backup.error}
        </div>
      )}
      <div className="settings-actions">
        <button type="button" className="btn" disabled={backup.running} onClick={() => void backup.run()}>
          Sauvegarder settings.db…
        </button>
        <button type="button" className="btn" onClick={() => onSync(true)}>
          Reconstruire le cache
        </button>
      </div>
      <div className="note">
        Les secrets (clés API, secrets OAuth) sont dans le trousseau du système, jamais dans ces fichiers.
      </div>
    </section>
  );
}
