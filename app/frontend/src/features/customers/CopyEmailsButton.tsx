import { emailsCopiedText } from "./rules";

/** "Copier les e-mails", which reads "{n} e-mails copiés" once the clipboard took them. */
export function CopyEmailsButton({
  copied,
  disabled,
  onCopy,
}: {
  /** How many e-mails the last copy put on the clipboard, or null. */
  copied: number | null;
  disabled: boolean;
  onCopy: () => void;
}) {
  return (
    <button type="button" className="btn sm" disabled={disabled} onClick={onCopy}>
      {copied !== null ? emailsCopiedText(copied) : "Copier les e-mails"}
    </button>
  );
}
