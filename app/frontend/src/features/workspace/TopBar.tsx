import { useEffect, useState } from "react";

import { useUiPrefs } from "../../shop/uiPrefs";
import { freshness } from "./freshness";

interface Props {
  title: string;
  /** The catalogue's search field and active filter, on the catalogue only. */
  catalogue: {
    search: string;
    onSearch: (text: string) => void;
    active: boolean | null;
    onActive: (active: boolean | null) => void;
  } | null;
  lastSyncAt: number | null | undefined;
  syncing: boolean;
  /** Synchronisation is possible (a shop is open). */
  canSync: boolean;
  onSync: (full: boolean) => void;
}

function nowSeconds(): number {
  return Math.floor(Date.now() / 1000);
}

export function TopBar({ title, catalogue, lastSyncAt, syncing, canSync, onSync }: Props) {
  const { staleHours } = useUiPrefs();
  const [now, setNow] = useState(nowSeconds);
  useEffect(() => {
    // The label turns stale while the window stays open.
    const timer = setInterval(() => setNow(nowSeconds()), 30_000);
    return () => clearInterval(timer);
  }, []);

  return (
    <header className="top">
      <div className="h1">{title}</div>
      {catalogue && (
        <>
          <input
            className="search"
            type="search"
            aria-label="Rechercher"
            placeholder="Nom, référence, EAN…"
            value={catalogue.search}
            onChange={(event) => catalogue.onSearch(event.target.value)}
          />
          <select
            className="input-sm"
            style={{ width: 120 }}
            aria-label="Produits"
            value={catalogue.active === null ? "" : String(catalogue.active)}
            onChange={(event) => catalogue.onActive(event.target.value === "" ? null : event.target.value === "true")}
          >
            <option value="">Tous</option>
            <option value="true">Actifs</option>
            <option value="false">Inactifs</option>
          </select>
        </>
      )}
      <span className="grow" />
      {syncing ? (
        <span className="fresh syncing" data-testid="freshness">
          <span className="spinner" aria-hidden="true" />
          Synchronisation…
        </span>
      ) : (
        lastSyncAt !== undefined && <FreshnessLabel lastSyncAt={lastSyncAt} staleHours={staleHours} now={now} />
      )}
      <button type="button" className="btn" disabled={syncing || !canSync} onClick={() => onSync(false)}>
        Synchroniser
      </button>
      <button
        type="button"
        className="btn"
        title="Reconstruit tout le cache local"
        disabled={syncing || !canSync}
        onClick={() => onSync(true)}
      >
        Tout resynchroniser
      </button>
    </header>
  );
}

function FreshnessLabel({
  lastSyncAt,
  staleHours,
  now,
}: {
  lastSyncAt: number | null;
  staleHours: number;
  now: number;
}) {
  const { text, stale } = freshness(lastSyncAt, staleHours, now);
  return (
    <span className={`fresh${stale ? " stale" : ""}`} data-testid="freshness">
      {text}
    </span>
  );
}
