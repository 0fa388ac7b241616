// Small building blocks the catalogue's bulk dialogs share.

import { useId, type ReactNode } from "react";

import type { FieldLine, StockMode } from "../../../api/types";
import type { Look } from "../texts";
import { formatInteger } from "../../../format";
import { WindowedRows } from "../../../ui/WindowedRows";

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

/** A labelled one-line text input. */
export function TextField(props: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  inputMode?: "numeric" | "decimal";
  placeholder?: string;
}) {
  return (
    <label className="field">
      <span className="field-label">{props.label}</span>
      <input
        type="text"
        inputMode={props.inputMode}
        placeholder={props.placeholder}
        value={props.value}
        onChange={(event) => props.onChange(event.target.value)}
      />
    </label>
  );
}

/** A stock change, for products as for combinations: set or adjust, the quantity, and the floor at zero. */
export function StockFields(props: {
  modeLabel: string;
  mode: StockMode;
  onMode: (mode: StockMode) => void;
  quantity: string;
  onQuantity: (quantity: string) => void;
  placeholder?: string;
  floorZero: boolean;
  onFloorZero: (on: boolean) => void;
}) {
  return (
    <>
      <Segmented
        label={props.modeLabel}
        value={props.mode}
        choices={[
          { value: "set", label: "Fixer à" },
          { value: "adjust", label: "Ajuster de" },
        ]}
        onChange={props.onMode}
      />
      <TextField
        label="Quantité"
        inputMode="numeric"
        placeholder={props.placeholder}
        value={props.quantity}
        onChange={props.onQuantity}
      />
      <Check label="Ne jamais descendre sous 0" checked={props.floorZero} onChange={props.onFloorZero} />
    </>
  );
}

/** One value written over a field (empty clears it), and whether only where the field is empty. */
export function NewValueFields(props: {
  value: string;
  onValue: (value: string) => void;
  onlyIfEmptyLabel: string;
  onlyIfEmpty: boolean;
  onOnlyIfEmpty: (on: boolean) => void;
}) {
  return (
    <>
      <TextField label="Nouvelle valeur" placeholder="Vide = effacer" value={props.value} onChange={props.onValue} />
      <Check label={props.onlyIfEmptyLabel} checked={props.onlyIfEmpty} onChange={props.onOnlyIfEmpty} />
    </>
  );
}

/** The preview's failure, or while there is no plan yet, whether one is being computed. */
export function PreviewStatus(props: { error: string | null; loading: boolean; planShown: boolean }) {
  if (props.error !== null) return <Alert look="err">{props.error}</Alert>;
  if (props.planShown) return null;
  return <div className="muted">{props.loading ? "Calcul de l'aperçu…" : ""}</div>;
}

/** A field's value before and after on each product of a preview. */
export function BeforeAfterTable(props: {
  lines: FieldLine[];
  text: (value: string) => string;
  negative?: (after: string) => boolean;
}) {
  return (
    <div className="table-scroll">
      <table className="t" data-testid="preview-lines">
        <thead>
          <tr>
            <th>Référence</th>
            <th>Nom</th>
            <th>Avant</th>
            <th>Après</th>
          </tr>
        </thead>
        <WindowedRows rows={props.lines}>
          {(line) => (
            <tr key={line.id}>
              <td className="mono">{line.reference}</td>
              <td className="ellipsis">{line.name}</td>
              <td>{props.text(line.before)}</td>
              <td className={props.negative?.(line.after) ? "neg" : undefined}>
                <b>{props.text(line.after)}</b>
              </td>
            </tr>
          )}
        </WindowedRows>
      </table>
    </div>
  );
}
