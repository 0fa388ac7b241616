import "./configuration.css";

import { useEffect, useState } from "react";

import { commands } from "../../api/client";
import type { ConnectionReport, SettingsInfo, StoredProfile } from "../../api/types";
import { useAsyncAction } from "../../state/asyncAction";
import { DataSection } from "./DataSection";
import { DiagnosticSection } from "./DiagnosticSection";
import { ModuleSection } from "./ModuleSection";
import { PrefsSection } from "./PrefsSection";
import { SECTIONS, type SectionId } from "./rules";
import { ShopsSection } from "./ShopsSection";
import { SyncSection } from "./SyncSection";
import { UpdatesSection } from "./UpdatesSection";

interface Props {
  /** The open shop's profile. */
  profileId: string;
  /** Back to the profiles screen, to add or edit a shop. */
  onManageShops: () => void;
  /** Runs a synchronisation from the catalogue (full: rebuild the cache). */
  onSync: (full: boolean) => void;
}

/** What concerns the installation rather than the catalogue, in seven sections. */
export function ConfigurationScreen({ profileId, onManageShops, onSync }: Props) {
  const [section, setSection] = useState<SectionId>("shops");
  const [info, setInfo] = useState<SettingsInfo | null>(null);
  const [profiles, setProfiles] = useState<StoredProfile[]>([]);
  const [report, setReport] = useState<ConnectionReport | null>(null);
  const [message, setMessage] = useState<string | null>(null);

  const loadInfo = useAsyncAction(async () => setInfo(await commands.settingsInfo()));
  const loadProfiles = useAsyncAction(async () => {
    try {
      setProfiles(await commands.listProfiles());
    } catch (failure) {
      setProfiles([]);
      throw failure;
    }
  });

  // The actions' `run` keep their identity: loaded once per showing.
  const runLoadInfo = loadInfo.run;
  const runLoadProfiles = loadProfiles.run;
  useEffect(() => {
    void runLoadInfo();
    void runLoadProfiles();
  }, [runLoadInfo, runLoadProfiles]);

  function choose(next: SectionId) {
    setSection(next);
    setMessage(null);
  }

  // Sections built on the settings information wait for its first answer;
  // once there, a failed refresh leaves it shown.
  const pending = <div className="muted">{loadInfo.running ? "Chargement…" : null}</div>;

  return (
    <div className="settings">
      <nav className="settings-nav" aria-label="Sections de la configuration">
        {SECTIONS.map((entry) => (
          <button
            key={entry.id}
            type="button"
            className={`settings-entry${section === entry.id ? " on" : ""}`}
            aria-current={section === entry.id ? "page" : undefined}
            onClick={() => choose(entry.id)}
          >
            {entry.label}
          </button>
        ))}
      </nav>
      <div className="settings-body">
        <div className="narrow">
          {loadInfo.error && (
            <div className="alert err" role="alert" data-testid="settings-error">
              {loadInfo.error}
            </div>
          )}
          {message && (
            <div className="alert ok" role="status" data-testid="settings-message">
              {message}
            </div>
          )}
          {section === "shops" && (
            <ShopsSection
              profiles={profiles}
              profilesError={loadProfiles.error}
              openId={profileId}
              report={report}
              onReport={setReport}
              onManageShops={onManageShops}
            />
          )}
          {section === "module" && (info ? <ModuleSection info={info} onMessage={setMessage} /> : pending)}
          {section === "sync" && (info ? <SyncSection info={info} onSync={onSync} /> : pending)}
          {section === "prefs" && <PrefsSection onMessage={setMessage} />}
          {section === "updates" && <UpdatesSection onMessage={setMessage} />}
          {section === "data" && (info ? <DataSection info={info} onMessage={setMessage} onSync={onSync} /> : pending)}
          {section === "diag" && (
            <DiagnosticSection
              info={info}
              loading={loadInfo.running}
              onRefresh={() => void loadInfo.run()}
              onMessage={setMessage}
            />
          )}
        </div>
      </div>
    </div>
  );
}
