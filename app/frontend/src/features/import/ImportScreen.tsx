import "./import.css";

import { useState } from "react";

import { ExportTab } from "./ExportTab";
import { ImportWizard } from "./ImportWizard";

interface Props {
  /** Runs after an apply or an undo: the workspace fetches its rows again. */
  onApplied: () => void;
}

const TABS = [
  ["import", "Import"],
  ["export", "Export"],
] as const;

/** The "Import / export" screen: the import wizard and the one-click exports. */
export function ImportScreen({ onApplied }: Props) {
  const [tab, setTab] = useState<"import" | "export">("import");
  return (
    <div className="import-export">
      <div className="seg-mini" role="tablist" aria-label="Import ou export">
        {TABS.map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={tab === key ? "on" : undefined}
            onClick={() => setTab(key)}
          >
            {label}
          </button>
        ))}
      </div>
      {/* The wizard stays mounted: a look at the exports keeps the file, mapping and preview. */}
      <div hidden={tab !== "import"}>
        <ImportWizard onApplied={onApplied} />
      </div>
      {tab === "export" && <ExportTab />}
    </div>
  );
}
