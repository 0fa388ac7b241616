import { useEffect, useId, useState } from "react";

import { commands, type UpdateChannel } from "../../api/client";
import type { UpdateInfo } from "../../api/types";
import { useAsyncAction } from "../../state/asyncAction";

interface Props {
  onMessage: (text: string | null) => void;
}

const CHANNELS: ReadonlyArray<{ value: UpdateChannel; label: string }> = [
  { value: "stable", label: "Stable" },
  { value: "beta", label: "Bêta (versions de test)" },
];

export function UpdatesSection({ onMessage }: Props) {
  const [answer, setAnswer] = useState<UpdateInfo | null>(null);
  const channelId = useId();
  const check = useAsyncAction(async () => {
    onMessage(null);
    setAnswer(await commands.updateCheck());
  });
  const channel = useAsyncAction(async (chosen: UpdateChannel) => {
    await commands.updateSetChannel(chosen);
    setAnswer((shown) => shown && { ...shown, channel: chosen });
  });
  // The back end refuses while a bulk apply runs, and restarts the application once installed.
  const install = useAsyncAction(() => commands.updateInstall());

  // `check.run` keeps its identity: checked once per showing.
  const runCheck = check.run;
  useEffect(() => {
    void runCheck();
  }, [runCheck]);

  async function choose(chosen: UpdateChannel) {
    await channel.run(chosen);
    await check.run();
  }

  const error = check.error ?? channel.error;
  return (
    <section className="card" data-testid="settings-updates">
      <div className="card-head">Mises à jour</div>
      <div className="kv">
        <span>Version installée</span>
        <span className="mono">{answer?.current ?? "…"}</span>
        <label htmlFor={channelId}>Canal</label>
        <span>
          <select
            id={channelId}
            value={answer?.channel ?? "stable"}
            disabled={channel.running}
            onChange={(event) => void choose(event.target.value as UpdateChannel)}
          >
            {CHANNELS.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </select>
        </span>
      </div>
      {error && (
        <div className="alert err" role="alert">
          {error}
        </div>
      )}
      {answer?.version ? (
        <div className="upd-new">
          <b>Version {answer.version} disponible</b>
          {answer.notes && <div className="small">{answer.notes}</div>}
          {install.error && (
            <div className="alert err" role="alert">
              {install.error}
            </div>
          )}
          <div>
            <button type="button" className="btn pri" disabled={install.running} onClick={() => void install.run()}>
              {install.running ? "Téléchargement…" : "Installer et redémarrer"}
            </button>
          </div>
        </div>
      ) : (
        answer && <div className="alert ok">Vardelle est à jour.</div>
      )}
      <div className="settings-actions">
        <button type="button" className="btn" disabled={check.running} onClick={() => void check.run()}>
          {check.running ? "Vérification…" : "Vérifier maintenant"}
        </button>
      </div>
      <div className="note">
        Vérification automatique au lancement puis toutes les 6 h. Jamais d'installation pendant une opération en masse.
      </div>
    </section>
  );
}
