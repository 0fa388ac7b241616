// The grid's menus: the columns menu (header right-click, "Colonnes"), the
// cell menu (right-click in the shown range) and the row menu (right-click on
// rows, with its bulk submenu). A veil under them closes them on any click.

import type { Selection } from "../../api/types";
import type { BulkActions, BulkKind } from "./bulkActions";
import type { CellRange, RangeAction } from "./cellActions";
import { columnDef, defaultLayout, setColumnHidden, type ColumnLayout } from "./columns";
import { cellMenuHeading, editColumnLabel, rowMenuHeading, type MenuPlace } from "./menus";
import { shortcutHint } from "./shortcuts";
import type { SortState } from "./views";

export type Menu =
  | { kind: "cell"; place: MenuPlace }
  | { kind: "row"; place: MenuPlace; sub: boolean }
  | { kind: "columns"; place: MenuPlace };

interface EntryProps {
  label: string;
  /** Runs once the menu has closed. */
  action: () => void;
  onClose: () => void;
  hint?: string;
  disabled?: boolean;
  title?: string;
}

function MenuEntry({ label, action, onClose, hint, disabled, title }: EntryProps) {
  return (
    <div
      role="menuitem"
      className="mi"
      aria-disabled={disabled ? true : undefined}
      title={title}
      onClick={() => {
        if (disabled) return;
        onClose();
        action();
      }}
    >
      <span>{label}</span>
      {hint && <span className="sk">{hint}</span>}
    </div>
  );
}

export function MenuVeil({ onClose }: { onClose: () => void }) {
  return (
    <div
      className="menu-veil"
      data-testid="menu-veil"
      onClick={onClose}
      onContextMenu={(e) => {
        e.preventDefault();
        onClose();
      }}
    />
  );
}

interface ColumnsMenuProps {
  place: MenuPlace;
  layout: ColumnLayout;
  changeLayout: (next: ColumnLayout) => void;
  onClose: () => void;
}

export function ColumnsMenu({ place, layout, changeLayout, onClose }: ColumnsMenuProps) {
  return (
    <div className="cm cm-cols" role="menu" style={{ left: place.left, top: place.top }}>
      <div className="cm-head">Colonnes affichées · glisser un en-tête pour déplacer</div>
      {layout.map((entry) => (
        <label key={entry.id} className="mi">
          <input
            type="checkbox"
            checked={!entry.hidden}
            onChange={(e) => {
              const next = setColumnHidden(layout, entry.id, !e.target.checked);
              if (next) changeLayout(next);
            }}
          />
          <span>{columnDef(entry.id)?.menuLabel ?? entry.id}</span>
        </label>
      ))}
      <div className="sep" />
      <MenuEntry label="Disposition par défaut" action={() => changeLayout(defaultLayout())} onClose={onClose} />
    </div>
  );
}

interface CellMenuProps {
  place: MenuPlace;
  range: CellRange;
  shownIds: readonly string[];
  rangeColumn: string | undefined;
  clearable: boolean;
  layout: ColumnLayout;
  changeLayout: (next: ColumnLayout) => void;
  setSort: (sort: SortState) => void;
  copyRange: () => Promise<void>;
  pasteFromClipboard: () => Promise<void>;
  runRangeAction: (action: RangeAction) => Promise<void>;
  editColumn: () => Promise<void>;
  onClose: () => void;
}

export function CellMenu(props: CellMenuProps) {
  const { place, range, shownIds, rangeColumn, clearable, layout, changeLayout, setSort, onClose } = props;
  return (
    <div className="cm" role="menu" style={{ left: place.left, top: place.top }}>
      <div className="cm-head">{cellMenuHeading(range, shownIds)}</div>
      <MenuEntry label="Copier" action={() => void props.copyRange()} onClose={onClose} hint={shortcutHint("C")} />
      <MenuEntry
        label="Coller"
        action={() => void props.pasteFromClipboard()}
        onClose={onClose}
        hint={shortcutHint("V")}
      />
      <MenuEntry
        label="Recopier vers le bas"
        action={() => void props.runRangeAction("fill")}
        onClose={onClose}
        hint={shortcutHint("D")}
        disabled={range.height < 2}
      />
      <MenuEntry
        label="Incrémenter la série"
        action={() => void props.runRangeAction("increment")}
        onClose={onClose}
        disabled={range.height < 2}
      />
      <div className="sep" />
      <MenuEntry
        label={editColumnLabel(rangeColumn, range.height)}
        action={() => void props.editColumn()}
        onClose={onClose}
        hint={shortcutHint("E")}
      />
      <MenuEntry
        label="Effacer"
        action={() => void props.runRangeAction("clear")}
        onClose={onClose}
        hint="⌫"
        disabled={!clearable}
      />
      <div className="sep" />
      {rangeColumn && columnDef(rangeColumn)?.sortable && (
        <>
          <MenuEntry
            label="Trier croissant"
            action={() => setSort({ col: rangeColumn, desc: false })}
            onClose={onClose}
          />
          <MenuEntry
            label="Trier décroissant"
            action={() => setSort({ col: rangeColumn, desc: true })}
            onClose={onClose}
          />
        </>
      )}
      <MenuEntry
        label="Masquer la colonne"
        action={() => {
          const next = rangeColumn ? setColumnHidden(layout, rangeColumn, true) : null;
          if (next) changeLayout(next);
        }}
        onClose={onClose}
      />
    </div>
  );
}

interface RowMenuProps {
  menu: Extract<Menu, { kind: "row" }>;
  setMenu: (menu: Menu) => void;
  selection: Selection | null;
  /** The selection's statistics are being asked for. */
  selectionPending: boolean;
  bulk: BulkActions;
  exportRows: (ids: number[]) => void;
  clearSelection: () => void;
  onClose: () => void;
}

export function RowMenu({
  menu,
  setMenu,
  selection,
  selectionPending,
  bulk,
  exportRows,
  clearSelection,
  onClose,
}: RowMenuProps) {
  const distinctIds = selection ? new Set(selection.ids).size : 0;
  const bulkEntry = (label: string, kind: BulkKind, hint?: string) => {
    const allowed = bulk.allowed(kind);
    return (
      <MenuEntry
        label={label}
        action={() => selection && bulk.open(kind, selection.ids)}
        onClose={onClose}
        hint={hint}
        disabled={!selection || !allowed}
        title={allowed ? undefined : bulk.tooltip}
      />
    );
  };
  return (
    <>
      <div className="cm" role="menu" style={{ left: menu.place.left, top: menu.place.top }}>
        <div className="cm-head">{rowMenuHeading(selectionPending || !selection ? null : selection.stats.count)}</div>
        <div
          role="menuitem"
          aria-haspopup="menu"
          aria-expanded={menu.sub}
          aria-disabled={!selection ? true : undefined}
          className={menu.sub ? "mi hot" : "mi"}
          onMouseEnter={() => selection && setMenu({ ...menu, sub: true })}
          onClick={() => selection && setMenu({ ...menu, sub: !menu.sub })}
        >
          <span>Modifier en masse</span>
          <span className="sk">›</span>
        </div>
        <MenuEntry
          label="Déclinaisons…"
          action={() => selection && bulk.open("combinations", selection.ids)}
          onClose={onClose}
          hint="générer"
          disabled={distinctIds !== 1}
          title={distinctIds !== 1 ? "Un seul produit à la fois" : undefined}
        />
        {bulkEntry("Déclinaisons en masse…", "combos", "stock · prix · réf.")}
        {bulkEntry("Dupliquer…", "duplicate", "copies désactivées")}
        {bulkEntry("Copier les images d'un produit…", "copyImages")}
        <MenuEntry
          label="Exporter la sélection (CSV)"
          action={() => selection && exportRows(selection.ids)}
          onClose={onClose}
          disabled={!selection}
        />
        <div className="sep" />
        <MenuEntry
          label="Vider la sélection"
          action={clearSelection}
          onClose={onClose}
          hint="Échap"
          disabled={!selection}
        />
      </div>
      {menu.sub && (
        <div className="cm sub" role="menu" style={{ left: menu.place.left + 344, top: menu.place.top + 30 }}>
          {bulkEntry("Prix…", "price", "% · € · arrondi")}
          {bulkEntry("Activer / désactiver…", "active")}
          {bulkEntry("Stock…", "stock", "fixer · ajuster")}
          {bulkEntry("Catégories…", "categories", "ajouter · retirer")}
          {bulkEntry("Textes et SEO…", "texts", "modèle · remplacer")}
          {bulkEntry("Affecter une valeur à un champ…", "value", "réf. · EAN · poids")}
          {bulkEntry("Autres champs…", "extra", "visibilité · dimensions · taxe")}
          {bulkEntry("Campagne de prix spécifiques…", "promo", "−% · dates")}
        </div>
      )}
    </>
  );
}
