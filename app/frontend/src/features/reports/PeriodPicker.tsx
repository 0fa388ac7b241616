/**
 * A report's period: its preset buttons, the one matching the period pressed,
 * and the "Du" / "au" days, laid out inside the caller's bar.
 */

import { DateField } from "../../ui/DateField";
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
    const next = { ...period, ...change };
    if (bounded && (text === "" || next.from > next.to)) return;
    onChange(next);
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
        Du <DateField aria-label="Du" value={period.from} onChange={(from) => setDay({ from }, from)} />
      </label>
      <label className="check">
        au <DateField aria-label="au" value={period.to} onChange={(to) => setDay({ to }, to)} />
      </label>
    </>
  );
}
