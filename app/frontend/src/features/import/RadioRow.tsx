/**
 * A row of buttons of which exactly one is chosen, read as radio buttons:
 * the import and export tabs choose what they work on with it.
 */
export function RadioRow<T extends string>(props: {
  label: string;
  value: T;
  choices: ReadonlyArray<readonly [T, string]>;
  onChange: (value: T) => void;
}) {
  return (
    <div role="radiogroup" aria-label={props.label} className="seg">
      {props.choices.map(([value, label]) => (
        <button
          key={value}
          type="button"
          role="radio"
          aria-checked={props.value === value}
          className={props.value === value ? "btn sm pri" : "btn sm"}
          onClick={() => props.onChange(value)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
