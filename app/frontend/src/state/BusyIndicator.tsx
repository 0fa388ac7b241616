import { busyLabel, useBusyCount } from "./busy";

// Shown above every screen while slow commands are running.
export function BusyIndicatorView({ count }: { count: number }) {
  if (count <= 0) return null;
  return (
    <>
      <div className="busy-bar" aria-hidden="true" />
      <div className="busy-pill" role="status" aria-live="polite">
        <span className="spinner" aria-hidden="true" />
        {busyLabel(count)}
      </div>
    </>
  );
}

export function BusyIndicator() {
  return <BusyIndicatorView count={useBusyCount()} />;
}
