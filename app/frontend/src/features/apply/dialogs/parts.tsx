// Small building blocks the catalogue's bulk dialogs share.

import { useId, type ReactNode } from "react";

import type { Look } from "../texts";
import { formatInteger } from "../../../format";

export function Kpi({ label, value, look }: { label: string; value: ReactNode; look?: Look | null }) {
  return (
    <div className={look && look !== "mute" ? `kpi ${look}` : "kpi"}>
      <div className="kpi-label">{label}</div>
      <div className="kpi-value">{typeof value === "number" ? formatInteger(value) : value}</div>
    </div>
  );
}

export function Segmented<T extends string>(props: {
  label: string;
  value: T;
  choices: ReadonlyArray<{ value: T; label: string }>;
  onChange: (value: T) => void;
}) {
  const labelId = useId();
  return (
    <div className="field">
      <span className="field-label" id={labelId}>
        {props.label}
      </span>
      <div className="seg-mini wide" role="group" aria-labelledby={labelId}>
        {props.choices.map((choice) => (
          <button
            key={choice.value}
            type="button"
            className={choice.value === props.value ? "on" : undefined}
            aria-pressed={choice.value === props.value}
            onClick={() => props.onChange(choice.value)}
          >
            {choice.label}
          </button>
        ))}
      </div>
    </div>
  );
}

export function Check(props: { label: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label className="check">
      <input type="checkbox" checked={props.checked} onChange={(event) => props.onChange(event.target.checked)} />
      {props.label}
    </label>
  );
}

/** A note that begins with a word in bold, as the fast and full write paths are announced. */
export function PathNote({ strong, rest }: { strong?: string; rest: string }) {
  return (
    <div className="note small">
      {strong !== undefined && <b>{strong}</b>}
      {rest}
    </div>
  );
}

export function Alert({ look, children }: { look: Look; children: ReactNode }) {
  return (
    <div className={look === "mute" ? "alert" : `alert ${look}`} role={look === "err" ? "alert" : undefined}>
      {children}
    </div>
  );
}

/** The preview's blocking reason: "Bloqué" in bold, then the reason. */
export function Blocked({ reason }: { reason: string }) {
  return (
    <div className="alert err" data-testid="blocked">
      <b>Bloqué</b> : {reason}
    </div>
  );
}
