/**
 * A button that opens the file chooser for the import, beside the hidden
 * file input it clicks; a chosen file is read once, and choosing the same
 * file again still opens it.
 */

import { useRef } from "react";

export function FileChooser(props: {
  className: string;
  disabled?: boolean;
  label: string;
  onFile: (file: File) => void;
}) {
  const chooser = useRef<HTMLInputElement>(null);
  return (
    <>
      <button
        type="button"
        className={props.className}
        disabled={props.disabled}
        onClick={() => chooser.current?.click()}
      >
        {props.label}
      </button>
      <input
        ref={chooser}
        type="file"
        accept=".csv,.txt,.xlsx"
        hidden
        data-testid="import-file"
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = "";
          if (file) props.onFile(file);
        }}
      />
    </>
  );
}
