import type { JournalLine } from "../../api/types";
import { formatInteger } from "../../format";
import {
  displayValue,
  fieldLabel,
  LINE_STATUSES,
  lineCounts,
  shownId,
  shownLines,
  SHOWN_LINES,
  type LineFilter,
} from "./lineDisplay";
import { WindowedRows } from "../../ui/WindowedRows";

export interface DetailState {
  /** The action's lines; null until they arrive. */
  lines: JournalLine[] | null;
  error: string | null;
}

interface Props {
  detail: DetailState;
  filter: LineFilter;
  onFilter: (filter: LineFilter) => void;
  exporting: boolean;
  onExport: () => void;
}

const FILTERS: ReadonlyArray<{ filter: LineFilter; label: string }> = [
  { filter: "all", label: "Toutes" },
  ...LINE_STATUSES.map(({ status, label }) => ({ filter: status, label })),
];

/** One action's changes, line by line, inside its expanded row. */
export function JournalDetail({ detail, filter, onFilter, exporting, onExport }: Props) {
  if (detail.error !== null) {
    return (
      <div className="jdetail alert err" role="alert">
        {detail.error}
      </div>
    );
  }
  if (detail.lines === null) return <div className="jdetail muted">Chargement…</div>;

  const counts = lineCounts(detail.lines);
  const lines = shownLines(detail.lines, filter);
  return (
    <div className="jdetail" data-testid="journal-detail">
      <div className="jdetail-bar">
        {FILTERS.map((choice) => (
          <button
            key={choice.filter}
            type="button"
            className={`btn sm${filter === choice.filter ? " on" : ""}`}
            aria-pressed={filter === choice.filter}
            onClick={() => onFilter(choice.filter)}
          >
            {choice.label} ({formatInteger(counts[choice.filter])})
          </button>
        ))}
        <span className="grow" />
        <button type="button" className="btn sm" disabled={exporting} onClick={onExport}>
          Exporter (CSV)
        </button>
      </div>
      <table className="t jlines">
        <thead>
          <tr>
            <th className="num">Id</th>
            <th>Produit</th>
            <th>Champ</th>
            <th>Avant</th>
            <th>Après</th>
            <th>Statut</th>
            <th>Message</th>
          </tr>
        </thead>
        <WindowedRows rows={lines}>
          {(line, index) => {
            const status = LINE_STATUSES.find((entry) => entry.status === line.status);
            return (
              <tr key={index}>
                <td className="num">{shownId(line.productId)}</td>
                <td className="ellipsis" title={line.label}>
                  {line.label}
                </td>
                <td>{fieldLabel(line.field)}</td>
                <td className="ellipsis wide" title={line.old}>
                  {displayValue(line.field, line.old)}
                </td>
                <td className="ellipsis wide" title={line.new}>
                  {displayValue(line.field, line.new)}
                </td>
                <td>
                  <span className={`badge ${status?.look ?? "b-mute"}`}>{status?.label ?? line.status}</span>
                </td>
                <td className="ellipsis" title={line.message ?? undefined}>
                  {line.message}
                </td>
              </tr>
            );
          }}
        </WindowedRows>
      </table>
      {counts[filter] > SHOWN_LINES && (
        <div className="small muted">
          {formatInteger(SHOWN_LINES)} premières lignes sur {formatInteger(counts[filter])}.
        </div>
      )}
    </div>
  );
}
