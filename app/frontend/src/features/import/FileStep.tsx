/** The import's first step: the kind of import and the file, dropped or chosen. */

import { useState, type DragEvent } from "react";

import { FileChooser } from "./FileChooser";
import { RadioRow } from "./RadioRow";
import type { ImportKind } from "./wizard";

const IMPORT_KINDS: ReadonlyArray<[ImportKind, string]> = [
  ["products", "Produits"],
  ["customers", "Clients"],
];

export function FileStep(props: {
  kind: ImportKind;
  reading: boolean;
  error: string | null;
  onKind: (kind: ImportKind) => void;
  onFile: (file: File) => void;
}) {
  const { kind } = props;
  const [dragOver, setDragOver] = useState(false);

  const drop = (event: DragEvent) => {
    event.preventDefault();
    setDragOver(false);
    const file = event.dataTransfer.files[0];
    if (file) props.onFile(file);
  };

  return (
    <>
      <div
        className={dragOver ? "import-drop over" : "import-drop"}
        onDragOver={(event) => {
          event.preventDefault();
          setDragOver(true);
        }}
        onDragLeave={() => setDragOver(false)}
        onDrop={drop}
      >
        <RadioRow label="Type d'import" value={kind} choices={IMPORT_KINDS} onChange={props.onKind} />
        <div className="h2">Déposez un fichier CSV ou XLSX</div>
        {kind === "customers" && (
          <div>Clients existants, retrouvés par e-mail : groupes ajoutés, newsletter. Aucun compte n'est créé.</div>
        )}
        <div className="muted">
          Exports fournisseurs, tableurs Excel ou LibreOffice : encodage et séparateur détectés automatiquement.
          Première ligne = en-têtes.
        </div>
        <FileChooser
          className="btn pri"
          disabled={props.reading}
          label={props.reading ? "Lecture…" : "Choisir un fichier"}
          onFile={props.onFile}
        />
      </div>
      {props.error !== null && (
        <div className="alert err" role="alert">
          {props.error}
        </div>
      )}
    </>
  );
}
