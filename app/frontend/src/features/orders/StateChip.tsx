import type { OrderState } from "../../api/types";

const DEFAULT_COLOR = "#8a8f98";

/** An order state: a dot in its colour and its name; "?" for a state the shop did not list. */
export function StateChip({ stateId, states }: { stateId: number; states: OrderState[] }) {
  const state = states.find((entry) => entry.id === stateId);
  if (!state) {
    return (
      <span className="badge b-mute" title={`#${stateId}`}>
        ?
      </span>
    );
  }
  return (
    <span className="state-chip">
      <StateDot color={state.color} />
      {state.name}
    </span>
  );
}

export function StateDot({ color }: { color: string }) {
  return <span className="state-dot" style={{ background: color === "" ? DEFAULT_COLOR : color }} aria-hidden="true" />;
}
