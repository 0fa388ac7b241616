import type { ModuleStatus, SyncReport, UpdateInfo } from "../../api/types";
import { formatInteger } from "../../format";
import { isOlderVersion } from "../../shop/versions";

interface Props {
  update: UpdateInfo | null;
  updateInstalling: boolean;
  updateError: string | null;
  onInstallUpdate: () => void;
  onHideUpdate: () => void;
  module: ModuleStatus | null;
  onShowSettings: () => void;
  onSaveModule: () => void;
  report: SyncReport | null;
  syncing: boolean;
  onFullSync: () => void;
  onDropReport: () => void;
}

/** Whether the module banner shows: an error, or an installed module older than the shipped one. */
export function moduleNeedsAttention(module: ModuleStatus | null): boolean {
  if (!module) return false;
  if (module.error !== null) return true;
  return module.installed !== null && module.bundled !== null && isOlderVersion(module.installed, module.bundled);
}

/**
 * The error banner's text: the first failure of opening, synchronising or exporting.
 * Only an export failure may be closed; the others last until the next attempt,
 * and an opening failure explains the empty workspace.
 */
export function shownError(
  openError: string | null,
  syncError: string | null,
  exportError: string | null,
): { text: string; droppable: boolean } | null {
  const text = openError ?? syncError ?? exportError;
  if (text === null) return null;
  return { text, droppable: openError === null && syncError === null };
}

/**
 * The error banner. It lies over the top of the screen area instead of
 * pushing it down: a failure that arrives while the user works on the grid
 * must not move the rows under the pointer.
 * `onDrop` is null when the user cannot drop it (an opening or synchronisation
 * failure stays until the next attempt).
 */
export function ErrorBanner({ error, onDrop }: { error: string | null; onDrop: (() => void) | null }) {
  if (!error) return null;
  return (
    <div className="banner err overlay" role="alert" data-testid="error-banner">
      <span>{error}</span>
      {onDrop && (
        <button type="button" className="btn sm ghost" aria-label="Fermer" onClick={onDrop}>
          ✕
        </button>
      )}
    </div>
  );
}

export function Banners(props: Props) {
  const { update, module, report } = props;
  return (
    <>
      {update && (
        <div className="banner info" role="status" data-testid="update-banner">
          <span>
            Vardelle <b>{update.version}</b> est disponible.
            {props.updateError && ` · ${props.updateError}`}
          </span>
          <button
            type="button"
            className="btn sm pri"
            disabled={props.updateInstalling}
            onClick={props.onInstallUpdate}
          >
            {props.updateInstalling ? "Téléchargement…" : "Installer et redémarrer"}
          </button>
          <button type="button" className="btn sm ghost" onClick={props.onHideUpdate}>
            Plus tard
          </button>
        </div>
      )}
      {module && moduleNeedsAttention(module) && (
        <div className={`banner ${module.error !== null ? "err" : "warn"}`} data-testid="module-banner">
          {module.error !== null ? (
            <span>
              <b>Module tavoro</b> : {module.error}
            </span>
          ) : (
            <span>
              <b>Module tavoro {module.installed}</b> : la version {module.bundled} est fournie avec l'app. Les
              fonctions qu'elle apporte restent grisées jusqu'à la mise à jour.
            </span>
          )}
          <button type="button" className="btn sm" onClick={props.onShowSettings}>
            Voir la configuration
          </button>
          <button type="button" className="btn sm" style={{ marginLeft: 0 }} onClick={props.onSaveModule}>
            Télécharger le module (.zip)
          </button>
        </div>
      )}
      {report?.mismatch && (
        <div className="banner warn" data-testid="mismatch-banner">
          <span>
            <b>Écart détecté</b> : {formatInteger(report.mismatch[0])} produits sur la boutique,{" "}
            {formatInteger(report.mismatch[1])} en local (écritures hors PrestaShop, ERP…).
          </span>
          <button type="button" className="btn sm" disabled={props.syncing} onClick={props.onFullSync}>
            Tout resynchroniser
          </button>
        </div>
      )}
      {report?.fullReason && !props.syncing && (
        <div className="banner info" data-testid="full-sync-banner">
          <span>
            Synchronisation complète : {report.fullReason} · {formatInteger(report.upserted)} produits chargés.
          </span>
          <button type="button" className="btn sm ghost" aria-label="Fermer" onClick={props.onDropReport}>
            ✕
          </button>
        </div>
      )}
    </>
  );
}
