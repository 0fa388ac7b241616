/**
 * The orders screen's left column: the states, the queues to work through and
 * the carriers, each with its count under the other filters.
 */

import { formatInteger } from "../../format";
import { allStatesLabel, type filterOrders, type OrderFilter, type Queue } from "./rules";
import { StateChip } from "./StateChip";

export function FilterColumn(props: {
  filtered: ReturnType<typeof filterOrders>;
  filter: OrderFilter;
  days: number;
  onFilter: (filter: OrderFilter) => void;
}) {
  const { filtered, filter, onFilter } = props;
  const queues: Array<[Queue, string]> = [
    ["noTracking", "Expédiées sans suivi"],
    ["unpaid", "Paiement en attente > 3 j"],
  ];
  return (
    <nav className="orders-filters" aria-label="Filtres">
      <div className="lbl">Statuts</div>
      <button
        type="button"
        className={filter.stateId === null ? "fentry on" : "fentry"}
        onClick={() => onFilter({ ...filter, stateId: null })}
      >
        <span>{allStatesLabel(props.days)}</span>
        <span className="count">{formatInteger(filtered.all)}</span>
      </button>
      {filtered.stateCounts.map(({ state, count }) => (
        <button
          key={state.id}
          type="button"
          className={filter.stateId === state.id ? "fentry on" : "fentry"}
          onClick={() => onFilter({ ...filter, stateId: state.id })}
        >
          <StateChip stateId={state.id} states={[state]} />
          <span className="count">{formatInteger(count)}</span>
        </button>
      ))}
      <div className="lbl">À traiter</div>
      {queues.map(([queue, label]) => {
        const count = filtered.queueCounts[queue];
        return (
          <button
            key={queue}
            type="button"
            className={`fentry${filter.queue === queue ? " on" : ""}${count > 0 ? " warn" : ""}`}
            aria-pressed={filter.queue === queue}
            onClick={() => onFilter({ ...filter, queue: filter.queue === queue ? null : queue })}
          >
            <span>{label}</span>
            <span className="count">{formatInteger(count)}</span>
          </button>
        );
      })}
      <div className="lbl">Transporteurs</div>
      <button
        type="button"
        className={filter.carrierId === null ? "fentry on" : "fentry"}
        onClick={() => onFilter({ ...filter, carrierId: null })}
      >
        <span>Tous</span>
      </button>
      {filtered.carrierCounts.map(({ carrier, count }) => (
        <button
          key={carrier.id}
          type="button"
          className={filter.carrierId === carrier.id ? "fentry on" : "fentry"}
          onClick={() => onFilter({ ...filter, carrierId: carrier.id })}
        >
          <span>{carrier.name}</span>
          <span className="count">{formatInteger(count)}</span>
        </button>
      ))}
    </nav>
  );
}
