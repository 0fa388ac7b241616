// The catalogue grid alone in a page, with the frame's part played by a few
// lines: the browser test builds this page and drives it through a stand-in
// of the window's message channel.

import "@fontsource/ibm-plex-sans/latin-400.css";
import "@fontsource/ibm-plex-sans/latin-500.css";
import "../../../style.css";

import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";

import { commands } from "../../../api/client";
import type { CatalogInfo } from "../../../api/types";
import { capabilityCheck } from "../../../shop/capabilities";
import { CatalogueGrid } from "../CatalogueGrid";

declare global {
  interface Window {
    /** What the grid asked of the frame, in order. */
    __gridCalls?: unknown[];
  }
}

function record(call: unknown) {
  (window.__gridCalls ??= []).push(call);
}

function Harness() {
  const [info, setInfo] = useState<CatalogInfo | null>(null);
  const [savedViews, setSavedViews] = useState<{ views: unknown[]; cols: unknown[] | null } | null>(null);
  const [search, setSearch] = useState("");
  const [active, setActive] = useState<boolean | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The frame's other screens and its reloads, played by a check box and a button.
  const [parked, setParked] = useState(false);
  const [reloadToken, setReloadToken] = useState(0);

  useEffect(() => {
    commands.catalogOpen("p1").then(
      async (opened) => {
        setInfo(opened);
        const text = await commands.viewsGet();
        const document = text === null ? {} : JSON.parse(text);
        setSavedViews({ views: document.views ?? [], cols: document.cols ?? null });
      },
      (failure: unknown) => setError(String(failure)),
    );
  }, []);

  return (
    <div className="app-shell">
      <div className="main">
        <div className="top">
          <input
            className="search"
            aria-label="Rechercher"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <label>
            <input type="checkbox" checked={parked} onChange={(e) => setParked(e.target.checked)} />
            Autre écran
          </label>
          <button type="button" onClick={() => setReloadToken((token) => token + 1)}>
            Recharger
          </button>
          {error && <span role="alert">{error}</span>}
        </div>
        {info && (
          <CatalogueGrid
            info={info}
            search={search}
            onSearch={setSearch}
            active={active}
            onActive={setActive}
            categories={[]}
            capabilities={capabilityCheck(null)}
            savedViews={savedViews}
            reloadToken={reloadToken}
            visible={!parked}
            syncing={false}
            progress={null}
            onError={(text) => record({ error: text })}
            onOpenBulk={(kind, ids) => record({ bulk: kind, ids: ids.length })}
            onOpenProduct={(id) => record({ product: id })}
            onCellEdits={(title, edits) => record({ title, edits })}
          />
        )}
      </div>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Harness />
  </StrictMode>,
);
