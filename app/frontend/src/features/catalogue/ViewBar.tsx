// The bar above the grid: the view tabs, saving a view, the category filter,
// the advanced filters, the columns menu and the export of the whole view.

import { useRef } from "react";

import { columnMenuPlace, type MenuPlace } from "./menus";
import type { ViewBarState } from "./useViewBar";
import { canSaveAs } from "./views";

interface ViewBarProps {
  bar: ViewBarState;
  onColumnsMenu: (place: MenuPlace) => void;
  onExportView: () => void;
}

export function ViewBar({ bar, onColumnsMenu, onExportView }: ViewBarProps) {
  const {
    allViews,
    views,
    viewName,
    currentDiffers,
    currentIsSaved,
    naming,
    setNaming,
    storeView,
    category,
    conditionCount,
  } = bar;
  const columnsButton = useRef<HTMLButtonElement>(null);
  return (
    <div className="viewbar">
      <span className="vtabs" role="tablist" aria-label="Vues">
        {allViews.map((view) => {
          const current = view.name === viewName;
          const saved = views.includes(view);
          return (
            <span key={(saved ? "s:" : "b:") + view.name} className={current ? "vtab on" : "vtab"}>
              <button
                type="button"
                role="tab"
                aria-selected={current}
                className="linkish plain vname"
                onClick={() => bar.chooseView(view)}
              >
                {view.name}
              </button>
              {current && currentDiffers && (
                <span className="vmod" title="Modifiée">
                  •
                </span>
              )}
              {saved && (
                <button
                  type="button"
                  className="linkish plain vdel"
                  aria-label={`Supprimer la vue ${view.name}`}
                  onClick={() => bar.removeView(view.name)}
                >
                  ✕
                </button>
              )}
            </span>
          );
        })}
      </span>
      {naming === null ? (
        <button type="button" className="btn sm ghost" onClick={() => setNaming("")}>
          + Enregistrer la vue
        </button>
      ) : (
        <span className="vsave">
          <input
            className="input-sm"
            placeholder="Nom de la vue"
            autoFocus
            value={naming}
            onChange={(e) => setNaming(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Escape") setNaming(null);
              if (e.key === "Enter" && canSaveAs(naming)) storeView(naming);
            }}
          />
          <button type="button" className="btn sm pri" disabled={!canSaveAs(naming)} onClick={() => storeView(naming)}>
            Enregistrer
          </button>
          <button type="button" className="btn sm" onClick={() => setNaming(null)}>
            Annuler
          </button>
        </span>
      )}
      {currentIsSaved && currentDiffers && (
        <button type="button" className="btn sm" onClick={() => storeView(viewName)}>
          Mettre à jour la vue
        </button>
      )}
      <span className="vsel">
        <select
          className="input-sm"
          aria-label="Catégorie"
          value={category === null ? "" : String(category)}
          onChange={(e) => bar.setCategory(e.target.value === "" ? null : Number(e.target.value))}
        >
          <option value="">Toutes les catégories</option>
          {bar.categoryList.map((c) => (
            <option key={c.id} value={c.id}>
              {c.label}
            </option>
          ))}
        </select>
        <button type="button" className={conditionCount > 0 ? "btn sm on" : "btn sm"} onClick={bar.toggleFilters}>
          {conditionCount > 0 ? `Filtres · ${conditionCount}` : "Filtres"}
        </button>
        <button
          type="button"
          className="btn sm"
          ref={columnsButton}
          onClick={() => {
            const box = columnsButton.current?.getBoundingClientRect();
            if (box) onColumnsMenu(columnMenuPlace(box));
          }}
        >
          Colonnes
        </button>
        <button
          type="button"
          className="btn sm"
          title="Tous les produits du filtre, colonnes visibles"
          onClick={onExportView}
        >
          Exporter la vue
        </button>
      </span>
    </div>
  );
}
