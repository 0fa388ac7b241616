// The bar over the grid while rows are selected: their count, the bulk dialogs, export and deselect.

import { useEffect, useRef } from "react";

import type { Selection } from "../../api/types";
import { formatInteger, plural } from "../../format";
import type { BulkActions, BulkKind } from "./bulkActions";

interface SelectionBarProps {
  selection: Selection;
  /** Rows of the filtered catalogue. */
  rowCount: number;
  bulk: BulkActions;
  exportRows: (ids: number[]) => void;
  clearSelection: () => void;
  /** Told the bar's height whenever it changes, so the grid can keep its last rows reachable. */
  onHeight: (height: number) => void;
}

export function SelectionBar({ selection, rowCount, bulk, exportRows, clearSelection, onHeight }: SelectionBarProps) {
  const bar = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = bar.current;
    if (!element) return;
    const observer = new ResizeObserver(() => onHeight(element.offsetHeight));
    observer.observe(element);
    return () => observer.disconnect();
  }, [onHeight]);
  const selectedCount = selection.stats.count;
  const hiddenCount = selection.hidden.length;
  const bulkButton = (label: string, kind: BulkKind) => {
    const allowed = bulk.allowed(kind);
    return (
      <button
        type="button"
        className="btn sm dk"
        disabled={!allowed}
        title={allowed ? undefined : bulk.tooltip}
        onClick={() => bulk.open(kind, selection.ids)}
      >
        {label}
      </button>
    );
  };
  return (
    <div className="selbar" data-testid="selbar" ref={bar}>
      <span>
        {formatInteger(selectedCount)} sélectionné{plural(selectedCount)}
      </span>
      <span className="muted">
        sur {formatInteger(rowCount)} filtrés
        {hiddenCount > 0 && ` · dont ${formatInteger(hiddenCount)} masqué${plural(hiddenCount)} par le filtre`}
      </span>
      <span className="grow" />
      <button type="button" className="btn sm dk" onClick={() => exportRows(selection.ids)}>
        Exporter (CSV)
      </button>
      <button type="button" className="btn sm dk" onClick={clearSelection}>
        Tout désélectionner
      </button>
      {/* The bulk dialogs on a line of their own, so that none wraps at the usual window width. */}
      <div className="selbar-bulk">
        {bulkButton("Prix…", "price")}
        {bulkButton("Activer / désactiver", "active")}
        {bulkButton("Stock…", "stock")}
        {bulkButton("Catégories…", "categories")}
        {bulkButton("Affecter une valeur…", "value")}
        {bulkButton("Autres champs…", "extra")}
        {bulkButton("Campagne…", "promo")}
        {bulkButton("Déclinaisons…", "combos")}
        {bulkButton("Textes / SEO…", "texts")}
        {bulkButton("Dupliquer…", "duplicate")}
      </div>
    </div>
  );
}
