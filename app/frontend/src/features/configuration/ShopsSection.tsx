import { commands } from "../../api/client";
import type { ConnectionReport, StoredProfile } from "../../api/types";
import { ConnectionSteps } from "../profiles/ConnectionReportCard";
import { useAsyncAction } from "../../state/asyncAction";
import { CONNECTION_LABELS, KIND_BADGES, storedProfileTest, urlWithoutScheme } from "./rules";

interface Props {
  profiles: StoredProfile[];
  profilesError: string | null;
  openId: string;
  /** The last connection test's report, kept by the screen across sections. */
  report: ConnectionReport | null;
  onReport: (report: ConnectionReport) => void;
  onManageShops: () => void;
}

export function ShopsSection({ profiles, profilesError, openId, report, onReport, onManageShops }: Props) {
  const open = profiles.find((profile) => profile.id === openId) ?? null;
  const test = useAsyncAction(async (profile: StoredProfile) => {
    onReport(await commands.testConnection(storedProfileTest(profile)));
  });

  return (
    <>
      <section className="card">
        <div className="card-head">
          <span className="grow">Profils de boutique</span>
          <button type="button" className="btn sm" onClick={onManageShops}>
            + Ajouter ou modifier une boutique
          </button>
        </div>
        {profilesError && (
          <div className="alert err" role="alert">
            {profilesError}
          </div>
        )}
        <div className="tiles">
          {profiles.map((profile) => (
            <div key={profile.id} className={`tile${profile.id === openId ? " on" : ""}`}>
              <div className="tile-name">{profile.name}</div>
              <div className="small muted mono">{urlWithoutScheme(profile.url)}</div>
              <div>
                <span className="badge b-mute">{KIND_BADGES[profile.kind]}</span>
                {profile.id === openId && <span className="badge b-ok">Ouverte</span>}
              </div>
            </div>
          ))}
        </div>
      </section>
      {open && (
        <section className="card" aria-live="polite" data-testid="settings-test">
          <div className="card-head">
            <span className="grow">Tester la connexion · {open.name}</span>
            <button type="button" className="btn sm pri" disabled={test.running} onClick={() => void test.run(open)}>
              {test.running ? "Test…" : report ? "Relancer" : "Tester"}
            </button>
          </div>
          <div className="kv">
            <span>Connexion</span>
            <span>{CONNECTION_LABELS[open.kind]}</span>
            <span>Poste</span>
            <span>{open.station || "—"}</span>
            <span>Secret</span>
            <span>dans le trousseau du système, jamais en clair</span>
          </div>
          {test.error && (
            <div className="alert err" role="alert">
              {test.error}
            </div>
          )}
          {report && <ConnectionSteps steps={report.steps} detailInline />}
        </section>
      )}
    </>
  );
}
