import { useEffect, useState } from "react";

import { invoke } from "./bridge";
import { errorText } from "./errors";

interface ProfileSummary {
  id: string;
  name: string;
  url: string;
}

type Load<T> = { state: "loading" } | { state: "ready"; value: T } | { state: "failed"; error: string };

// The first screen: the shop profiles as the back end lists them.
export function App() {
  const [profiles, setProfiles] = useState<Load<ProfileSummary[]>>({ state: "loading" });

  useEffect(() => {
    let live = true;
    invoke<ProfileSummary[]>("list_profiles").then(
      (value) => live && setProfiles({ state: "ready", value }),
      (error) => live && setProfiles({ state: "failed", error: errorText(error) }),
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <div className="login">
      <aside className="login-side">
        <div className="side-head">
          <div className="brand">
            <span className="logo" aria-hidden="true">
              V
            </span>
            <span className="brand-name">Vardelle</span>
          </div>
        </div>
        <div className="sec">Boutiques</div>
        {profiles.state === "loading" && <div className="side-note">Chargement…</div>}
        {profiles.state === "failed" && (
          <div className="side-error" role="alert" data-testid="profiles-error">
            {profiles.error}
          </div>
        )}
        {profiles.state === "ready" && (
          <ul className="profiles" data-testid="profiles">
            {profiles.value.map((profile) => (
              <li key={profile.id} className="prof">
                <span className="dot" aria-hidden="true" />
                <span className="prof-text">
                  <span className="prof-name">{profile.name}</span>
                  <span className="prof-url mono">{profile.url}</span>
                </span>
              </li>
            ))}
            {profiles.value.length === 0 && <li className="side-note">Aucune boutique enregistrée</li>}
          </ul>
        )}
        <div className="side-foot muted small">Version 0.2.0</div>
      </aside>
      <main className="login-main">
        <h1 className="title">Vos boutiques PrestaShop</h1>
        <p className="muted">Choisissez une boutique dans la liste pour l'ouvrir.</p>
      </main>
    </div>
  );
}
