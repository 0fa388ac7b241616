import { useState, type InputHTMLAttributes } from "react";

import { dayFieldText, parseDayField } from "../format";

type DateFieldProps = Omit<InputHTMLAttributes<HTMLInputElement>, "type" | "value" | "onChange"> & {
  /** The day as "yyyy-mm-dd", or "" for none. */
  value: string;
  /** Called with each day typed in full ("yyyy-mm-dd"), or "" once the field is emptied. */
  onChange: (day: string) => void;
};

/**
 * A day typed as "jj/mm/aaaa". The browser's own date field writes days in
 * the desktop's language (mm/dd/yyyy under an English or C locale); this one
 * writes them the French way on every desktop. A text that is not a day yet
 * stays as typed, marked invalid, and changes nothing.
 */
export function DateField({ value, onChange, className, ...input }: DateFieldProps) {
  const [text, setText] = useState(() => dayFieldText(value));
  const [shown, setShown] = useState(value);
  // A day set from outside (a preset, a reset, a refused change) replaces the text.
  if (value !== shown) {
    setShown(value);
    if (parseDayField(text) !== value) setText(dayFieldText(value));
  }
  const valid = parseDayField(text) !== null;
  return (
    <input
      size={10}
      placeholder="jj/mm/aaaa"
      {...input}
      type="text"
      className={[className, "date-field", valid ? "" : "bad"].filter(Boolean).join(" ")}
      aria-invalid={valid ? undefined : true}
      value={text}
      onChange={(event) => {
        const typed = event.target.value;
        setText(typed);
        const day = parseDayField(typed);
        if (day !== null && day !== value) {
          setShown(day);
          onChange(day);
        }
      }}
    />
  );
}
