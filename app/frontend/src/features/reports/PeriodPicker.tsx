/**
 * A report's period: its preset buttons, the one matching the period pressed,
 * and the "Du" / "au" days, laid out inside the caller's bar.
 */

import type { Period, PeriodPreset } from "./rules";

export function PeriodPicker(props: {
  presets: readonly PeriodPreset[];
  period: Period;
  onChange: (period: Period) => void;
  /** Keeps "Du" before "au" and ignores a day cleared by hand. */
  bounded?: boolean;
}) {
  const { period, onChange, bounded = false } = props;
  const setDay = (change: Partial<Period>, text: string) => {
    if (bounded && text === "") return;
    onChange({ ...period, ...change });
  };
  return (
    <>
      {props.presets.map((preset) => {
        const on = preset.from === period.from && preset.to === period.to;
        return (
          <button
            key={preset.label}
            type="button"
            className={on ? "btn sm on" : "btn sm"}
            aria-pressed={on}
            onClick={() => onChange({ from: preset.from, to: preset.to })}
          >
            {preset.label}
          </button>
        );
      })}
      <label className="check">
        Du{" "}
        <input
          type="date"
          aria-label="Du"
          value={period.from}
          max={bounded ? period.to : undefined}
          onChange={(event) => setDay({ from: event.target.value }, event.target.value)}
        />
      </label>
      <label className="check">
        au{" "}
        <input
          type="date"
          aria-label="au"
          value={period.to}
          min={bounded ? period.from : undefined}
          onChange={(event) => setDay({ to: event.target.value }, event.target.value)}
        />
      </label>
    </>
  );
}
