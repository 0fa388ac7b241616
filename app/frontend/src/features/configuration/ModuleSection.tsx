import { commands } from "../../api/client";
import type { SettingsInfo } from "../../api/types";
import { Kpi } from "../apply/dialogs/parts";
import { formatSize } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { moduleBadge } from "./rules";

interface Props {
  info: SettingsInfo;
  onMessage: (text: string) => void;
}

export function ModuleSection({ info, onMessage }: Props) {
  const installed = info.shop?.moduleVersion ?? null;
  const shipped = info.moduleBundled;
  const badge = moduleBadge(installed, shipped?.version);
  const download = useAsyncAction(async () => onMessage(`Module enregistré : ${await commands.moduleZipSave()}`));

  return (
    <section className="card" data-testid="settings-module">
      <div className="card-head">
        Module tavoro <span className={`badge ${badge.look}`}>{badge.text}</span>
      </div>
      <div className="kpis three">
        <Kpi label="Installé sur la boutique" value={installed ?? "—"} />
        <Kpi label="Fourni avec l'app" value={shipped?.version || "—"} />
      </div>
      {info.shop?.metaError && (
        <div className="alert warn" role="alert">
          {info.shop.metaError}
        </div>
      )}
      {download.error && (
        <div className="alert err" role="alert">
          {download.error}
        </div>
      )}
      <div className="settings-actions">
        <button
          type="button"
          className="btn"
          disabled={download.running || !shipped}
          onClick={() => void download.run()}
        >
          Télécharger le module (.zip)
        </button>
      </div>
      {shipped && (
        <div className="small muted mono">
          SHA-256 {shipped.sha256} · {formatSize(shipped.bytes)}
        </div>
      )}
      <div className="note">
        Installation : BO PrestaShop › <b>Modules</b> › <b>Téléverser un module</b>, puis choisir le zip. Une mise à
        jour s'installe de la même façon, sans désinstaller (les données du module sont conservées). Compatible
        PrestaShop 1.6.1 à 9 ; en <b>1.6</b>, donnez à la clé Webservice les droits sur <b>Produits</b>.
      </div>
    </section>
  );
}
