import type { SettingsInfo } from "../../api/types";
import { formatDateTime, formatInteger } from "../../format";

interface Props {
  info: SettingsInfo;
  onSync: (full: boolean) => void;
}

export function SyncSection({ info, onSync }: Props) {
  const shop = info.shop;
  const cursor = shop?.changeCursor;
  return (
    <section className="card" data-testid="settings-sync">
      <div className="card-head">Synchronisation</div>
      <div className="kv">
        <span>Au lancement</span>
        <span>Delta (changements depuis la dernière synchro)</span>
        <span>Produits en cache</span>
        <span>{shop ? formatInteger(shop.products) : "—"}</span>
        <span>Dernière synchro</span>
        <span>{formatDateTime(shop?.lastSyncAt, "jamais")}</span>
        <span>Curseur de la boutique</span>
        <span>{cursor === null || cursor === undefined ? "—" : formatInteger(cursor)} · purge à 30 j</span>
        <span>Commandes</span>
        <span>lues en direct : 90 derniers jours et toutes les non terminées</span>
      </div>
      <div className="settings-actions">
        <button type="button" className="btn pri" onClick={() => onSync(false)}>
          Synchroniser maintenant
        </button>
        <button type="button" className="btn" onClick={() => onSync(true)}>
          Tout resynchroniser
        </button>
      </div>
      <div className="note">
        « Tout resynchroniser » reconstruit le cache local depuis la boutique ; la grille reste utilisable pendant
        l'opération.
      </div>
    </section>
  );
}
